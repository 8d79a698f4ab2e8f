// The runtime's own access to the component registry file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "qvcom/types.h"
#include "registry_file.h"

namespace qvcom::registry {

// The path in use: $QVCOM_REGISTRY, else $XDG_DATA_HOME/qvcom/registry, else
// ~/.local/share/qvcom/registry.
std::string filePath();

// The whole registry. A missing file is an empty registry; a file that cannot
// be read or parsed gives REGDB_E_READREGDB, one that is not trusted (see
// file_trust.h) E_ACCESSDENIED. Every call checks the trust and reads the
// file; it is parsed again only when its text has changed.
HRESULT load(std::shared_ptr<const Tree>& tree);

// Runs change on the current registry, read as load reads it, under the
// exclusive lock and, when it succeeds and changed something, replaces the file
// atomically (a new file is made readable by all, writable by its owner only).
// Several changes in one call are written together.
HRESULT update(const std::function<HRESULT(Tree&)>& change);

// One value; REGDB_E_KEYMISSING when the key or the value does not exist.
HRESULT getValue(std::string_view key, std::string_view valueName, std::string& data);

// The text that QvRegLastError returns on this thread.
void setLastError(std::string message);
const std::string& lastError();

}  // namespace qvcom::registry
