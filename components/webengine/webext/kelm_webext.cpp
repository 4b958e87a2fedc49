// The web-process extension of the browser engine. It runs inside WebKit's web processes,
// which carry no sanitizer runtime, so it is built without sanitizers and links nothing of the
// program's own. It sets the program's request headers on every request of a page (WebKit then
// adds no header of those names) and tells the program when an editable field gains or loses
// the keyboard focus.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>>& Headers() {
  static std::vector<std::pair<std::string, std::string>> headers;
  return headers;
}

WebKitWebExtension* g_extension = nullptr;

constexpr char kEditableMessage[] = "kelm-editable-focus";
constexpr char kReporterName[] = "__kelmEditableFocus";

// Listeners in the capture phase of the frame's window: they see focus changes before any
// page handler can stop them. The reporter is handed to the function, never put where the
// page's scripts could reach it.
constexpr char kFocusScript[] = R"JS((function (report) {
  function editable(el) {
    if (!el) return false;
    if (el.isContentEditable) return true;
    var tag = el.tagName;
    if (tag === 'TEXTAREA') return !el.readOnly && !el.disabled;
    if (tag !== 'INPUT') return false;
    var type = (el.type || 'text').toLowerCase();
    var plain = ['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range',
                 'reset', 'submit'];
    return plain.indexOf(type) < 0 && !el.readOnly && !el.disabled;
  }
  window.addEventListener('focusin', function (e) { report(editable(e.target)); }, true);
  window.addEventListener('focusout', function () { report(false); }, true);
}))JS";

gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  if (!headers) return FALSE;  // not an HTTP request
  for (const auto& [name, value] : Headers()) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  return FALSE;
}

void ReportEditable(gboolean editable, gpointer page_id) {
  if (!g_extension) return;
  WebKitWebPage* page =
      webkit_web_extension_get_page(g_extension, GPOINTER_TO_SIZE(page_id));  // may be gone
  if (!page) return;
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(kEditableMessage, g_variant_new_boolean(editable)), nullptr,
      nullptr, nullptr);
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* reporter = jsc_value_new_function(context, kReporterName, G_CALLBACK(ReportEditable),
                                              GSIZE_TO_POINTER(webkit_web_page_get_id(page)),
                                              nullptr, G_TYPE_NONE, 1, G_TYPE_BOOLEAN);
  JSCValue* install = jsc_context_evaluate(context, kFocusScript, -1);
  if (install && jsc_value_is_function(install)) {
    JSCValue* result = jsc_value_function_call(install, JSC_TYPE_VALUE, reporter, G_TYPE_NONE);
    if (result) g_object_unref(result);
  }
  if (install) g_object_unref(install);
  g_object_unref(reporter);
  g_object_unref(context);
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  g_extension = extension;
  if (user_data &&
      g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE("a(ss)"))) {
    GVariantIter iter;
    g_variant_iter_init(&iter, const_cast<GVariant*>(user_data));
    const gchar* name = nullptr;
    const gchar* value = nullptr;
    while (g_variant_iter_next(&iter, "(&s&s)", &name, &value)) Headers().emplace_back(name, value);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
}
