// The parsed profile files of this process, kept between calls: a read costs a stat or two
// instead of a path walk, a read and a parse. Kept per file name are the resolved host path
// (files/path_lookup.h says when a kept lookup still holds) and per host file the parsed
// document with the stamp of the file it was parsed from. A document is served only while the
// file's stamp is unchanged and was settled when it was read, so that a write by another
// process, even within the same second and at the same size, is seen by the next read; a file
// changed moments ago is read afresh each time until its stamp settles. Writes of this process
// forget everything kept (ForgetKeptProfiles).
// Within a consistency scope (platform/base/file_check_scope.h) a thread checks each file once
// and is served what it found until the scope ends or this process writes a profile.
#pragma once

#include <memory>
#include <string_view>

#include "platform/base/result.h"
#include "platform/profile/document.h"

namespace nb::profile {

// The document of a profile name as it is now. kErrFileNotFound / kErrPathNotFound when it is
// missing, kErrPathFileAccess when it cannot be read or is no regular file, and the errors of
// the name (ProfileDrivePath).
Result<std::shared_ptr<const Document>> CurrentDocument(std::string_view file_name);

// Drops every kept path and document.
void ForgetKeptProfiles();

// Whether paths and documents are kept and used (on unless turned off); off, every read walks
// the path, reads and parses the file as if nothing were kept (what was kept stays, and is
// checked against the files as always when keeping is turned on again). For measurements that
// compare the two.
void SetKeepingProfiles(bool keep);

}  // namespace nb::profile
