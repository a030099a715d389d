#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "backends/ModelConnection.h"
#include "writers/PageStream.h"
#include "writers/SessionTrail.h"
#include "platform/Date.h"

namespace nivlet {

class LibraryToolSession;

// Writes one page that answers a reader's question about their own work, live: a back-end
// that can use tools reads the project through a library tool session, then streams the page
// as Markdown; each visible change goes to the caller as an update with the trail of what the
// model did. Storing the page is the caller's business.
struct PageWriter {
    // What the reader sees at one moment. Updates are numbered under the writer's lock, in the
    // order their events were applied; the caller's function may run on several threads at
    // once, so a caller shows an update only when its number is above the last one shown.
    struct Update {
        std::uint64_t sequence = 0;
        PageStream::Page page;
        SessionTrail trail;

        // The same page and trail, whatever their numbers.
        bool operator==(const Update& other) const { return page == other.page && trail == other.trail; }
    };
    using UpdateHandler = std::function<void(const Update&)>;

    // Keeps the number of the newest update shown, for callers whose updates may arrive out of
    // order; safe from any thread.
    class Newest {
    public:
        // Whether the update is newer than every one admitted before; it becomes the newest.
        bool admits(const Update& update);

    private:
        std::atomic<std::uint64_t> shown_{0};
    };

    // Tool calls the model may make, and library passages the tools may hand out, in one page.
    static constexpr std::int64_t callLimit = 40;
    static constexpr std::int64_t passageLimit = 200;

    ModelConnection connection;
    std::string model;
    Clock clock = systemNow;  // dates the trail's steps

    PageWriter(ModelConnection connection, std::string model)
        : connection(std::move(connection)), model(std::move(model)) {}

    static const std::string& system();
    // `folders` as the model should see them; only the first 40 document titles are named.
    static std::string prompt(const std::string& question, const std::string& project,
                              const std::vector<std::string>& folders, const std::vector<std::string>& documents);
    ModelRequest request(const std::string& question, const std::string& project,
                         const std::vector<std::string>& folders, const std::vector<std::string>& documents) const;

    // Streams the page and returns it finished. With `tools` the model reads the project through
    // that session, registered on the shared tool server for this call only (its limits raised
    // to the page's); without, it has no library tools. `onUpdate` is called outside the
    // writer's lock from the thread that delivered the event. Errors of the registration and
    // the stream are thrown unchanged; the session is unregistered on every way out.
    PageStream::Page write(const std::string& question, const std::string& project,
                           const std::vector<std::string>& folders, const std::vector<std::string>& documents,
                           const std::shared_ptr<LibraryToolSession>& tools, Date startedAt,
                           const UpdateHandler& onUpdate, std::stop_token stop = {}) const;
};

}  // namespace nivlet
