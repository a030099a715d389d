#pragma once

#include <string>

namespace nivlet::SourceFreshness {

// Whether the file at `path` is really gone, not merely on a disk that is not attached.
// False when the path can be examined, or fails for another reason than a missing file or
// folder. A missing path on a removable disk (under /Volumes/<disk>, /media/<user>/<disk>,
// /run/media/<user>/<disk> or /mnt/<disk>) is gone only while that disk is mounted there;
// any other missing path is gone.
bool isGone(const std::string& path);

}  // namespace nivlet::SourceFreshness
