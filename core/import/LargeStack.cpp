#include <pthread.h>

#include <cerrno>
#include <system_error>

#include "import/Importer.h"

namespace nivlet::Importer {

namespace {

void* runBody(void* body) {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
}

}  // namespace

void runOnLargeStack(const std::function<void()>& body) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) throw std::system_error(error, std::generic_category());
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, runBody, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "reading thread");
    pthread_join(thread, nullptr);
}

}  // namespace nivlet::Importer
