/*
 * Turns bridge requests and answers into serialised GVariants and back, and carries such payloads
 * over a file descriptor as length-prefixed frames. Encoding passes script values through
 * ToVariant and ends in Serialise; decoding starts in Parse and ends in FromVariant. The frame
 * functions treat a payload as plain bytes, so the caller joins the two halves: encode then
 * WriteFrame, ReadFrame then decode. No state is kept between calls.
 */
#include "components/webengine/bridge_protocol.h"

#include <glib.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "components/webengine/glib_ptr.h"

namespace webengine {

namespace {

// Kind, seq, page id, origin, name and arguments, in this order. The argument lists in
// EncodeRequest and DecodeRequest follow the string position by position, so all three must change
// together, on both ends of the socket.
constexpr char kRequestType[] = "(yutssav)";
constexpr char kAnswerType[] = "(ubasv)";

// Returns a floating reference, which the container it is put into takes over. Types without a
// case of their own travel as an empty maybe, which FromVariant turns back into a default
// ScriptValue.
GVariant* ToVariant(const ScriptValue& value) {
  switch (value.type) {
    case ScriptValue::Type::kString:
      return g_variant_new_string(value.text.c_str());
    case ScriptValue::Type::kNumber:
      return g_variant_new_double(value.number);
    case ScriptValue::Type::kBool:
      return g_variant_new_boolean(value.flag);
    default:
      return g_variant_new_maybe(G_VARIANT_TYPE_STRING, nullptr);
  }
}

// The sender chooses the type inside a variant, so each is tested before reading. Any other type,
// such as an integer, becomes a default ScriptValue.
ScriptValue FromVariant(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    return ScriptValue::String(g_variant_get_string(value, nullptr));
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
    return ScriptValue::Number(g_variant_get_double(value));
  }
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    return ScriptValue::Bool(g_variant_get_boolean(value) != FALSE);
  }
  return ScriptValue();
}

// Consumes a floating value: it is sunk here and released before returning. The bytes must be
// copied first, since they belong to the value.
std::string Serialise(GVariant* value) {
  g_variant_ref_sink(value);
  std::string bytes(static_cast<const char*>(g_variant_get_data(value)), g_variant_get_size(value));
  g_variant_unref(value);
  return bytes;
}

// The bytes as a value of `type`, or null; never trusted to be in normal form.
GVariant* Parse(const char* type, const std::string& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  // FALSE makes GLib check the bytes as they are read. Parts that don't fit the type read as
  // defaults, such as 0 or an empty string, so the g_variant_get calls still find the expected
  // shape.
  GVariant* value = g_variant_new_from_bytes(G_VARIANT_TYPE(type), data, FALSE);
  g_bytes_unref(data);
  g_variant_ref_sink(value);
  return value;
}

// Waits until `fd` is readable before `deadline`; false on time-out or error.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Worked out anew on each turn, so a signal that interrupts poll does not lengthen the wait.
    // Less than a whole millisecond left counts as time-out, and so does a deadline of now, even
    // with data waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool ReadFull(int fd, char* out, size_t size, std::chrono::steady_clock::time_point deadline) {
  size_t done = 0;
  while (done < size) {
    if (!WaitReadable(fd, deadline)) return false;
    const ssize_t got = read(fd, out + done, size - done);
    // Zero means the other end has closed, so the missing bytes will not come.
    if (got == 0) return false;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

std::string EncodeRequest(const BridgeRequest& request) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("av"));
  for (const ScriptValue& arg : request.args) g_variant_builder_add(&args, "v", ToVariant(arg));
  return Serialise(g_variant_new(kRequestType, static_cast<guchar>(request.kind), request.seq,
                                 static_cast<guint64>(request.page_id), request.origin.c_str(),
                                 request.name.c_str(), &args));
}

std::optional<BridgeRequest> DecodeRequest(const std::string& bytes) {
  GVariant* value = Parse(kRequestType, bytes);
  guchar kind = 0;
  guint32 seq = 0;
  guint64 page = 0;
  const gchar* origin = nullptr;
  const gchar* name = nullptr;
  GVariantIter* args = nullptr;
  g_variant_get(value, "(yut&s&sav)", &kind, &seq, &page, &origin, &name, &args);
  std::optional<BridgeRequest> request;
  // Checked before the cast, so no other number becomes a Kind. Bytes that read as defaults have
  // kind 0, match neither value and give no request.
  if (kind == static_cast<guchar>(BridgeRequest::Kind::kNames) ||
      kind == static_cast<guchar>(BridgeRequest::Kind::kCall)) {
    request.emplace();
    request->kind = static_cast<BridgeRequest::Kind>(kind);
    request->seq = seq;
    request->page_id = page;
    // "&s" lends pointers into the value, so the strings are copied into the request before the
    // value is released below.
    request->origin = origin;
    request->name = name;
    GVariant* arg = nullptr;
    while (g_variant_iter_next(args, "v", &arg)) {
      request->args.push_back(FromVariant(arg));
      g_variant_unref(arg);
    }
  }
  g_variant_iter_free(args);
  g_variant_unref(value);
  return request;
}

std::string EncodeAnswer(const BridgeAnswer& answer) {
  GVariantBuilder names;
  g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
  for (const std::string& name : answer.names) g_variant_builder_add(&names, "s", name.c_str());
  return Serialise(g_variant_new(kAnswerType, answer.seq, answer.handled ? TRUE : FALSE, &names,
                                 ToVariant(answer.result)));
}

// Returns an answer for any bytes: ones that don't fit the type leave defaults, such as seq 0 and
// not handled. Nothing in here compares seq with that of a request.
std::optional<BridgeAnswer> DecodeAnswer(const std::string& bytes) {
  GVariant* value = Parse(kAnswerType, bytes);
  BridgeAnswer answer;
  gboolean handled = FALSE;
  GVariantIter* names = nullptr;
  GVariant* result = nullptr;
  g_variant_get(value, "(ubasv)", &answer.seq, &handled, &names, &result);
  answer.handled = handled != FALSE;
  const gchar* name = nullptr;
  while (g_variant_iter_next(names, "&s", &name)) answer.names.emplace_back(name);
  answer.result = FromVariant(result);
  g_variant_iter_free(names);
  g_variant_unref(result);
  g_variant_unref(value);
  return answer;
}

bool WriteFrame(int fd, const std::string& payload) {
  // An oversized payload is refused before anything is written, so the stream stays at a frame
  // boundary.
  if (payload.size() > kBridgeFrameMax) return false;
  // The length goes out in the machine's own byte order, as both ends run on one machine, and
  // counts the payload without itself: 3 bytes make a frame of 7.
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string frame(sizeof(length), '\0');
  std::memcpy(frame.data(), &length, sizeof(length));
  frame += payload;
  size_t done = 0;
  while (done < frame.size()) {
    const ssize_t put = write(fd, frame.data() + done, frame.size() - done);
    if (put < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    // A write may take just part of the frame, so the loop goes on from where it stopped.
    done += static_cast<size_t>(put);
  }
  return true;
}

std::optional<std::string> ReadFrame(int fd, int timeout_ms) {
  // One deadline covers both length and payload, so a slow sender can't win a fresh time-out for
  // the second part.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::uint32_t length = 0;
  if (!ReadFull(fd, reinterpret_cast<char*>(&length), sizeof(length), deadline)) {
    return std::nullopt;
  }
  // Tested before the payload is allocated, so the sender's number can't ask for more than
  // kBridgeFrameMax. A length of 0 is valid and gives an empty payload.
  if (length > kBridgeFrameMax) return std::nullopt;
  std::string payload(length, '\0');
  if (!ReadFull(fd, payload.data(), length, deadline)) return std::nullopt;
  return payload;
}

std::string OriginOf(const std::string& url) {
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::string();
  const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  const gchar* host = g_uri_get_host(uri);
  std::string origin;
  if ((scheme == "http" || scheme == "https") && host != nullptr && *host != '\0') {
    const GCharPtr lower(g_ascii_strdown(host, -1));
    origin = scheme + "://" + lower.get();
    const int port = g_uri_get_port(uri);
    // The usual port is dropped and the host is lower-cased, so equal origins compare equal as
    // strings: https with host Example.COM and port 443 matches example.com without a port, while
    // port 8443 is kept.
    const int usual = scheme == "https" ? 443 : 80;
    if (port > 0 && port != usual) origin += ":" + std::to_string(port);
  }
  return origin;
}

}  // namespace webengine
