#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "model/Source.h"
#include "model/SourceRecord.h"
#include "platform/Calendar.h"
#include "platform/EnumCoder.h"

// Whether the file a document was imported from still holds what was imported, and the
// reader's line about it. Written pages apply the same comparison to the files they cite.
namespace nivlet::SourceFreshness {

struct Current : NoValues {};
struct Changed {
    std::string hash;  // the file's SHA-256 now
    auto fields() const { return std::tie(hash); }
};
struct Gone : NoValues {};         // deleted, and the disk it was on is attached
struct Unknown : NoValues {};      // the disk is not attached, or the file could not be examined or read
struct NotChecked : NoValues {};   // a web link, never checked
struct None : NoValues {};         // nothing to check: no file address or no record

struct State : TaggedUnion<Current, Changed, Gone, Unknown, NotChecked, None> {
    using TaggedUnion::TaggedUnion;
    // Whether the reader should be told: changed or gone.
    bool isFlag() const { return is<Changed>() || is<Gone>(); }
    bool operator==(const State& other) const { return Record::same(*this, other); }
};

// The state of a document's source: a file source with a file address and a record is
// compared with its file; a web source is not checked; anything else has nothing to check.
State check(const Source& source);
// The file at `path` compared with its record: current when size and modification time both
// match (the file is then not read), else by its SHA-256; gone or unknown when it cannot be
// examined. Never NotChecked or None.
State check(const std::string& path, const SourceRecord& record);

// The local path of a file URL ("file:///a/b" gives "/a/b"); nothing for any other address.
std::optional<std::string> filePath(const std::string& url);

// Whether the file at `path` is really gone, not merely on a disk that is not attached.
// False when the path can be examined, or fails for another reason than a missing file or
// folder. A missing path on a removable disk (under /Volumes/<disk>, /media/<user>/<disk>,
// /run/media/<user>/<disk> or /mnt/<disk>) is gone only while that disk is mounted there;
// any other missing path is gone.
bool isGone(const std::string& path);

// The reader's line for a source's state, with the import date (day and abbreviated month in
// the calendar's locale) when the source has a record; nothing for None.
std::optional<std::string> line(const State& state, const Source& source, const Calendar& calendar = Calendar::current());

}  // namespace nivlet::SourceFreshness
