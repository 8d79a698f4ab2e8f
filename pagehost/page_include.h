// Server-side includes: <!-- #include file="..." --> and virtual="..." in the
// literal text of a page, for pages in every language.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pagehost {

struct IncludedFile {
    std::filesystem::path file;
    std::filesystem::file_time_type modified;
};

// The page text with every include directive outside <% %> replaced by the
// named file's text, whose own includes are expanded in turn. file= is taken
// from the including file's folder, virtual= from the site root when it starts
// with "/" (else from that folder too); with a site root, a path that leaves it
// is refused, as MapPath refuses it. The files read are added to `included`.
// Throws PageError (naming pageName and the directive's line) for a file that
// cannot be read, a path outside the site, and includes nested too deep or in a circle.
std::string expandIncludes(const std::string& text, const std::filesystem::path& pageFile,
                           const std::optional<std::filesystem::path>& siteRoot, const std::string& pageName,
                           std::vector<IncludedFile>& included);

}  // namespace pagehost
