/*
 * A thread-local pointer names the active flag; each scope saves the previous one and restores it
 * on destruction, so scopes nest.
 */
#include "util/cancel.h"

namespace util {

namespace {

thread_local const std::atomic<bool>* current = nullptr;

}  // namespace

CancelScope::CancelScope(const std::atomic<bool>* flag) : previous_(current) { current = flag; }

CancelScope::~CancelScope() { current = previous_; }

bool cancel_requested() { return current != nullptr && current->load(std::memory_order_relaxed); }

}  // namespace util
