// The web-process extension of the browser engine. It runs inside WebKit's web processes,
// which carry no sanitizer runtime, so it is built without sanitizers and links nothing of the
// program's own. It sets the program's request headers on every request of a page (WebKit then
// adds no header of those names) and tells the program when an editable field gains or loses
// the keyboard focus. It also carries the script bridge: a page of an origin the program
// trusts gets "window.external" with the program's functions, each call answered by the
// program over a socket pair made at start (bridge_protocol.h).
#include <gio/gunixfdlist.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "components/webengine/bridge_protocol.h"
#include "components/webengine/glib_ptr.h"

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

// This process's end of the bridge (-1 when the program has none).
int g_bridge_fd = -1;
std::uint32_t g_bridge_seq = 0;

// Sends a request and waits for its answer; an answer to an earlier request that timed out
// is skipped.
std::optional<webengine::BridgeAnswer> AskProgram(webengine::BridgeRequest request) {
  if (g_bridge_fd < 0) return std::nullopt;
  request.seq = ++g_bridge_seq;
  if (!webengine::WriteFrame(g_bridge_fd, webengine::EncodeRequest(request))) return std::nullopt;
  for (;;) {
    std::optional<std::string> frame =
        webengine::ReadFrame(g_bridge_fd, webengine::kBridgeAnswerMs);
    if (!frame) return std::nullopt;
    std::optional<webengine::BridgeAnswer> answer = webengine::DecodeAnswer(*frame);
    if (!answer) return std::nullopt;
    if (answer->seq == request.seq) return answer;
  }
}

struct BridgeFunction {
  std::string name;
  guint64 page_id;
  std::string origin;
};

webengine::ScriptValue FromScript(JSCValue* value) {
  if (jsc_value_is_string(value)) {
    const webengine::GCharPtr text(jsc_value_to_string(value));
    return webengine::ScriptValue::String(text ? text.get() : "");
  }
  if (jsc_value_is_number(value)) return webengine::ScriptValue::Number(jsc_value_to_double(value));
  if (jsc_value_is_boolean(value)) return webengine::ScriptValue::Bool(jsc_value_to_boolean(value));
  return webengine::ScriptValue();
}

JSCValue* ToScript(JSCContext* context, const webengine::ScriptValue& value) {
  switch (value.type) {
    case webengine::ScriptValue::Type::kString:
      return jsc_value_new_string(context, value.text.c_str());
    case webengine::ScriptValue::Type::kNumber:
      return jsc_value_new_number(context, value.number);
    case webengine::ScriptValue::Type::kBool:
      return jsc_value_new_boolean(context, value.flag ? TRUE : FALSE);
    default:
      return jsc_value_new_undefined(context);
  }
}

JSCValue* CallProgram(GPtrArray* args, gpointer data) {
  const auto* function = static_cast<const BridgeFunction*>(data);
  JSCContext* context = jsc_context_get_current();
  webengine::BridgeRequest request;
  request.kind = webengine::BridgeRequest::Kind::kCall;
  request.page_id = function->page_id;
  request.origin = function->origin;
  request.name = function->name;
  for (guint i = 0; args != nullptr && i < args->len; ++i) {
    request.args.push_back(FromScript(static_cast<JSCValue*>(g_ptr_array_index(args, i))));
  }
  std::optional<webengine::BridgeAnswer> answer = AskProgram(std::move(request));
  return ToScript(context, answer ? answer->result : webengine::ScriptValue());
}

// Gives the page "window.external" with the functions the program names for its origin;
// nothing at all for an origin the program does not trust.
void InstallExternal(JSCContext* context, WebKitWebPage* page, WebKitFrame* frame) {
  const gchar* uri = webkit_frame_get_uri(frame);
  const std::string origin = webengine::OriginOf(uri ? uri : "");
  if (origin.empty()) return;
  webengine::BridgeRequest request;
  request.kind = webengine::BridgeRequest::Kind::kNames;
  request.page_id = webkit_web_page_get_id(page);
  request.origin = origin;
  std::optional<webengine::BridgeAnswer> answer = AskProgram(std::move(request));
  if (!answer || !answer->handled || answer->names.empty()) return;
  const webengine::GObjectPtr<JSCValue> external(jsc_value_new_object(context, nullptr, nullptr));
  for (const std::string& name : answer->names) {
    auto* data = new BridgeFunction{name, webkit_web_page_get_id(page), origin};
    const webengine::GObjectPtr<JSCValue> function(jsc_value_new_function_variadic(
        context, name.c_str(), G_CALLBACK(CallProgram), data,
        [](gpointer p) { delete static_cast<BridgeFunction*>(p); }, JSC_TYPE_VALUE));
    jsc_value_object_set_property(external.get(), name.c_str(), function.get());
  }
  const webengine::GObjectPtr<JSCValue> global(jsc_context_get_global_object(context));
  jsc_value_object_define_property_data(
      global.get(), "external",
      static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE |
                                         JSC_VALUE_PROPERTY_ENUMERABLE),
      external.get());
}

// Makes the socket pair and hands the program its end.
void OpenBridge(WebKitWebExtension* extension) {
  int fds[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  const webengine::GObjectPtr<GUnixFDList> list(g_unix_fd_list_new());
  const bool added = g_unix_fd_list_append(list.get(), fds[1], nullptr) >= 0;
  close(fds[1]);  // the list holds its own copy
  if (!added) {
    close(fds[0]);
    return;
  }
  g_bridge_fd = fds[0];
  webkit_web_extension_send_message_to_context(
      extension,
      webkit_user_message_new_with_fd_list(webengine::kBridgeMessage, nullptr, list.get()), nullptr,
      nullptr, nullptr);
}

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
  const webengine::GObjectPtr<JSCContext> context(
      webkit_frame_get_js_context_for_script_world(frame, world));
  const webengine::GObjectPtr<JSCValue> reporter(jsc_value_new_function(
      context.get(), kReporterName, G_CALLBACK(ReportEditable),
      GSIZE_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 1, G_TYPE_BOOLEAN));
  const webengine::GObjectPtr<JSCValue> install(
      jsc_context_evaluate(context.get(), kFocusScript, -1));
  if (install && jsc_value_is_function(install.get())) {
    const webengine::GObjectPtr<JSCValue> result(
        jsc_value_function_call(install.get(), JSC_TYPE_VALUE, reporter.get(), G_TYPE_NONE));
  }
  if (webkit_frame_is_main_frame(frame)) InstallExternal(context.get(), page, frame);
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
  OpenBridge(extension);
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
}
