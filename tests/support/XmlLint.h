// The strict XML 1.0 check of libxml2's xmllint, for what pugixml, lenient about characters,
// would let pass.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace korvel::test {

inline bool HaveXmlLint() {
    return std::system("xmllint --version >/dev/null 2>&1") == 0;
}

// Whether the text is well-formed XML; nothing when xmllint cannot be run.
inline std::optional<bool> XmlLintWellFormed(const std::string& xml) {
    if (!HaveXmlLint()) return std::nullopt;
    std::FILE* lint = ::popen("xmllint --noout --nonet - 2>/dev/null", "w");
    if (!lint) return std::nullopt;
    std::fwrite(xml.data(), 1, xml.size(), lint);
    const int status = ::pclose(lint);
    return status == 0;
}

} // namespace korvel::test
