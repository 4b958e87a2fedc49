// The main program's binding to the local conversion library: starting and cleaning it up
// with the two host callbacks, routing its events to the task that asked, and the PDF helper
// program that removes a PDF's password protection in a process of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "localconvert/travinex.h"
#include "platform/win_types.h"

class CKMConvertTask;
class ILocallConvertCallback;

// Every library request carries it; the library does not use it.
inline constexpr double kUnusedValue = 0.01f;

void InitLocalConvert();
void CleanUpLocalConvert();

// How long the library keeps the user pointer of a request: a PDF tool's until its end event
// has returned, a PDF-to-Word job's until the job is removed or the library cleaned up.
enum class LibraryLoan { kUntilEnd, kUntilRemoved };

// The user pointer for a new request of `receiver`; the loan keeps the receiver alive for as
// long as the library holds the pointer. Events reach only receivers on loan.
void* LendToLibrary(const std::shared_ptr<ILocallConvertCallback>& receiver, LibraryLoan loan);
// The library holds `user` no more (its job was removed): the receiver's loans end.
void EndLibraryLoans(void* user);

// The progress callback: hands the event to the ILocallConvertCallback on loan as `user`. `data`
// reaches it only for progress reports (event 3), the one event that carries a text; the end of a
// PDF-to-Word job carries an integer there.
void OnLocalConvertEvent(int32_t event, PDFConvertErrorCode code, void* data, void* user);
// True on a thread that is inside OnLocalConvertEvent, that is inside the library.
bool InLocalConvertEvent();
// The password-removal callback: runs the PDF helper program for one file and waits for it.
void RemovePdfPasswordCallback(const wchar_t* source, const wchar_t* password,
                               const wchar_t* target);

enum class PdfHelperOutcome { kEnded, kNotStarted, kTimedOut };

// Runs the PDF helper program with the source and target as switches and the password on
// its standard input. A run that outlasts the wait is ended and its target, possibly half
// written, removed. Callers judge success by the target file.
PdfHelperOutcome RunPdfHelper(const std::wstring& source, const std::wstring& password,
                              const std::wstring& target);

// An unprotected copy of the task's file for the online road, in a folder of its own under
// the private temporary folder, keeping the file's name (the upload sends it). The copy's
// path, whether or not the helper made it; empty when no folder could be made.
// `outcome` tells how the helper run ended.
std::wstring DecryptToTempCopy(const CKMConvertTask& task, const std::wstring& password,
                               PdfHelperOutcome* outcome);
// Removes a copy that DecryptToTempCopy made, with its folder.
void DeleteTempCopy(const std::wstring& copy);

// The helper program (default: Kelmpdftools beside this program) and the longest wait for
// it (default: the settings file's helper timeout); tests point both elsewhere. An empty
// program or a wait of 0 keeps the default.
void SetPdfHelper(const std::wstring& program, DWORD wait_ms);
