// The library's two locks, the host's callbacks and the one road every event takes to the
// host. Lock order everywhere: the event lock, then the PDF-to-Word job lock (when held),
// then the library lock; both are re-entrant for their owner. No host callback runs under
// the job lock.
#pragma once

#include <cstdint>

#include "core/lock.h"
#include "localconvert/travinex.h"

namespace travinex {

// Held while the manager is created and around every call of the host's progress callback.
utils::CriticalSection& LibraryLock();
// Held by every producer of an event (job list, queue workers) around OnConvertCallback.
utils::CriticalSection& EventLock();

// The sink that the manager gives to the job list and the queues.
using EventSink = void (*)(std::int32_t event, PDFConvertErrorCode code, void* data, void* user);

void SetCallbacks(TravinexProgressCallback progress,
                  TravinexRemovePasswordCallback remove_password);
TravinexRemovePasswordCallback RemovePasswordCallback();

// Calls the host's progress callback under the library lock; dropped when none is stored.
void OnConvertCallback(std::int32_t event, PDFConvertErrorCode code, void* data, void* user);

// What a producer does: the event lock, then `sink` (which takes the library lock).
void SendEvent(EventSink sink, std::int32_t event, PDFConvertErrorCode code, void* data,
               void* user);

// The empty wide text that start and end events carry as data.
void* EmptyText();

}  // namespace travinex
