#include "platform/httptransport.h"

// Built into the application and into the transfer module alike: both hold tokens.

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const
{
    m_state->cancelled = true;
    std::lock_guard lock(m_state->mutex);
    for (const std::function<void()> *wake : m_state->wakers)
        (*wake)();
}

bool CancelToken::isCancelled() const
{
    return m_state->cancelled;
}
