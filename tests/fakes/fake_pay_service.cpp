/*
 * Plays a payment service over plain HTTP with an order endpoint and a pay-flag endpoint, both
 * served by OnQuery. It decrypts userInfo with the RSA key, splits the text into pairs, checks the
 * MD5 flag, records the query and picks a reply. Queries that fail are recorded too, so a test can
 * inspect them. Replies, records and the flag key are shared with the test under mutex_.
 */
#include "fakes/fake_pay_service.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "fakes/fake_conversion_server.h"

namespace fakes {

namespace {

// Searching resumes after the inserted text, so a replacement that contains `from` is not replaced
// again. `from` must not be empty, or the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Leaves out untouched on failure. EVP_DecodeBlock counts padding as zero bytes, so they are
// trimmed here: "TQ==" decodes to 3 bytes, less 2 for padding, leaving 1.
bool Base64Decode(const std::string& text, std::string& out) {
  if (text.empty() || text.size() % 4 != 0) return false;
  std::string bytes(text.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) return false;
  size_t padding = 0;
  if (text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  bytes.resize(static_cast<size_t>(length) - padding);
  out = bytes;
  return true;
}

// Splits each pair at its first '=', so a value may contain more of them. Pairs without '=' are
// dropped, and a repeated name keeps its last value.
std::map<std::string, std::string> SplitPairs(const std::string& text) {
  std::map<std::string, std::string> pairs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) pairs[pair.substr(0, eq)] = pair.substr(eq + 1);
    start = end + 1;
  }
  return pairs;
}

// Key generation is slow under the sanitizers: one pair per size serves every fake.
EVP_PKEY* SharedKey(int key_bits) {
  static std::mutex mutex;
  static std::map<int, PKeyPtr> keys;
  std::lock_guard<std::mutex> lock(mutex);
  // The first use of a size inserts an empty pointer, filled below. The static map keeps
  // ownership, so callers must not free the key.
  PKeyPtr& key = keys[key_bits];
  if (!key) key.reset(EVP_RSA_gen(static_cast<unsigned int>(key_bits)));
  return key.get();
}

}  // namespace

// The default replies are set before the handlers are registered, because the server is already
// listening and a handler may read them at once.
FakePayService::FakePayService(int key_bits) : server_(FakeHttpServer::Scheme::kHttp) {
  key_ = SharedKey(key_bits);
  order_reply_ =
      JsonReply(R"({"convertprice":1.5,"balance":20.25,"bonus":3,"extraPoint":4,"packgePoint":5})");
  pay_flag_reply_ = JsonReply(
      R"({"resultflag":0,"viptimes":1,"donationtimes":2,"principalcost":1.5,"donationcost":0.5})");
  server_.SetHandler("/qvuser_payOrder",
                     [this](const ReceivedRequest& request) { return OnQuery(request, true); });
  server_.SetHandler("/qvuser_getPayFlag",
                     [this](const ReceivedRequest& request) { return OnQuery(request, false); });
}

// OpenSSL allocates both the number and its text, so each is freed here. Returns an empty string
// if the modulus cannot be read.
std::string FakePayService::ModulusDecimal() const {
  BIGNUM* n = nullptr;
  if (EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n) != 1) return std::string();
  char* text = BN_bn2dec(n);
  std::string decimal = text ? text : "";
  OPENSSL_free(text);
  BN_free(n);
  return decimal;
}

// A 2048-bit key gives 256, the length of one encrypted block in Decrypt.
int FakePayService::KeyBytes() const { return EVP_PKEY_get_size(key_); }

void FakePayService::SetFlagKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  flag_key_ = key;
}

void FakePayService::SetOrderReply(FakeReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  order_reply_ = std::move(reply);
}

// Queued replies are used once each, in order, before the standing order reply.
void FakePayService::QueueOrderReply(FakeReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_orders_.push_back(std::move(reply));
}

void FakePayService::SetPayFlagReply(FakeReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  pay_flag_reply_ = std::move(reply);
}

std::vector<FakePayService::Query> FakePayService::Orders() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return orders_;
}

std::vector<FakePayService::Query> FakePayService::PayFlagQueries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pay_flags_;
}

// The query value is not percent-decoded, so "%2B" becomes "+" here. Longer texts arrive as
// several RSA blocks: with a 256-byte key, 512 bytes are two blocks, decrypted separately and
// joined. After a failure plain may hold the earlier blocks.
bool FakePayService::Decrypt(const std::string& user_info, std::string& plain) const {
  std::string encrypted;
  if (!Base64Decode(Replace(user_info, "%2B", "+"), encrypted)) return false;
  const size_t block = static_cast<size_t>(KeyBytes());
  if (block == 0 || encrypted.size() % block != 0) return false;
  plain.clear();
  for (size_t offset = 0; offset < encrypted.size(); offset += block) {
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(
        EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr), EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
      return false;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(encrypted.data() + offset);
    size_t length = block;
    std::string out(block, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in,
                         block) != 1) {
      return false;
    }
    out.resize(length);
    plain += out;
  }
  return true;
}

FakeReply FakePayService::OnQuery(const ReceivedRequest& request, bool order) {
  Query query;
  query.path = request.path;
  query.decrypted = Decrypt(request.Query("userInfo"), query.plain_text);
  query.params = SplitPairs(query.plain_text);
  std::lock_guard<std::mutex> lock(mutex_);
  // The flag signs everything before it, including the '&'. In "a=1&flag=X" flag_at is 4, the
  // signed text is "a=1&", and the value starts at 9.
  const size_t flag_at = query.plain_text.rfind("flag=");
  if (query.decrypted && flag_at != std::string::npos) {
    const std::string signed_text = query.plain_text.substr(0, flag_at);
    query.flag_ok = query.plain_text.substr(flag_at + 5) == FakeMd5Hex(signed_text + flag_key_);
  }
  const bool valid = query.flag_ok;
  if (order) {
    orders_.push_back(query);
  } else {
    pay_flags_.push_back(query);
  }
  // A rejected order leaves the queue alone, so the next valid one still gets the queued reply.
  if (!valid) return JsonReply(R"({"error":"bad userInfo"})", 400);
  if (!order) return pay_flag_reply_;
  if (!queued_orders_.empty()) {
    FakeReply reply = std::move(queued_orders_.front());
    queued_orders_.pop_front();
    return reply;
  }
  return order_reply_;
}

}  // namespace fakes
