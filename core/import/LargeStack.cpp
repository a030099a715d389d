/*
 * Starts threads with a stack of `stackSize`: the body travels as a heap-allocated function that
 * the new thread frees, and the caller's side either joins the thread or detaches it.
 */
#include <pthread.h>

#include <memory>
#include <system_error>

#include "import/Importer.h"

namespace nivlet::Importer {

namespace {

void* runBody(void* body) {
    const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
    (*owned)();
    return nullptr;
}

// A new thread with a stack of `stackSize` running `body`, which it owns and deletes.
pthread_t startThread(std::function<void()> body) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) throw std::system_error(error, std::generic_category());
    pthread_attr_setstacksize(&attributes, stackSize);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, runBody, owned.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "reading thread");
    // Ownership is given up only once the thread exists: after a failed creation the throw above
    // frees the body here, otherwise runBody frees it, so it is deleted exactly once.
    owned.release();
    return thread;
}

}  // namespace

void runOnLargeStack(const std::function<void()>& body) { pthread_join(startThread(body), nullptr); }

void startOnLargeStack(std::function<void()> body) { pthread_detach(startThread(std::move(body))); }

}  // namespace nivlet::Importer
