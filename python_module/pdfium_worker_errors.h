// The Python exceptions of a pdfium call that its worker did not complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pdfium_layer/pdfium_workers.h"

namespace PelPython {

// Raises for a call that ended otherwise than kDone: MemoryError when the worker ran out of
// address space, TimeoutError past the time limit, RuntimeError for a worker ended by a signal or
// exited, and RuntimeError("<failed_prefix><message>") for the call's own refusal, as the call
// made in the process raised it. `what` and `page` name the call in the limit's message.
[[noreturn]] void raise_worker_failure(const PelPdfium::WorkerCall& call, const char* what,
                                       std::optional<int32_t> page,
                                       const std::string& failed_prefix);

}  // namespace PelPython
