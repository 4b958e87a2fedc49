// The one place where downloaded installers are checked and started. An installer is
// trusted only through its detached signature "<installer>.sig", fetched from
// "<address>.sig" over the channel that brought the installer and verified with OpenSSL
// against the publisher key pinned in the settings ([signing] publisher_key: the base64 DER
// public key, EC P-256 or RSA of at least 2048 bits; the signature is what
// `openssl dgst -sha256 -sign` writes). Without a configured key nothing is ever trusted.
// Every failure deletes both files, so a rejected download can never be started later.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace utils {

enum class InstallerVerdict { kTrusted, kRejected };
enum class InstallerStdio { kInherit, kDevNull };

// "<installer>.sig" and "<address>.sig".
std::wstring InstallerSignaturePath(const std::wstring& installer);
std::wstring InstallerSignatureUrl(const std::wstring& address);

// Whether `signature` (DER bytes) signs the SHA-256 of the file's bytes for `public_key`
// (base64 DER); the file is streamed, never held. False for a key of another kind or size.
bool VerifyDetachedSignature(const std::wstring& file, const std::string& signature,
                             const std::string& public_key);

// Removes the installer and its signature file.
void DeleteInstallerFiles(const std::wstring& installer);

// Verifies the installer against its signature file with the configured key; on any failure
// (no key, no or bad signature, missing installer) both files are deleted.
InstallerVerdict CheckInstaller(const std::wstring& installer);

// Fetches "<address>.sig" into "<installer>.sig" with `fetch` (true when the whole file was
// written), then CheckInstaller. A failed fetch deletes both files too.
using SignatureFetcher = std::function<bool(const std::wstring& url, const std::wstring& target)>;
InstallerVerdict FetchAndCheckInstaller(const std::wstring& address, const std::wstring& installer,
                                        const SignatureFetcher& fetch);

// Checks the installer once more right before the start, makes it executable by its owner
// alone (mode 0700) and starts it with `args` after argv[0]. Null when the check fails (both
// files are then deleted) or the program cannot be started.
std::unique_ptr<os::Process> StartCheckedInstaller(const std::wstring& installer,
                                                   const std::vector<std::string>& args,
                                                   InstallerStdio stdio);

}  // namespace utils
