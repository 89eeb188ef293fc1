/*
 * Starts a thread with the given stack size, passes it a pointer to the caller's body and joins it
 * before returning, so the body outlives the thread; no exception may leave the body.
 */
#include "ThreadWithStack.h"

#include <pthread.h>

namespace ThreadWithStack {

bool run(std::size_t stackBytes, const std::function<void()>& body)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* task) -> void* {
            (*static_cast<const std::function<void()>*>(task))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    if (created != 0) return false;
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace ThreadWithStack
