#pragma once

#include <optional>

#include "library/LibraryEntry.h"
#include "library/LibraryStore.h"
#include "support/TempFolder.h"

namespace nivlet::test {

// A library in a temporary folder whose clock stands still at the date it is given, for tests
// that save documents and read them back. A fixture derives from it next to ::testing::Test.
struct TestLibrary {
    explicit TestLibrary(Date now) : store(folder.path() / "library.sqlite", [now] { return now; }) {}

    // Saves `document` as a plain entry (nothing read, no file), in `project` when one is given,
    // and hands it back.
    Document saved(Document document, const std::optional<UUID>& project = std::nullopt) {
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt), project);
        return document;
    }

    TempFolder folder;
    LibraryStore store;
};

}  // namespace nivlet::test
