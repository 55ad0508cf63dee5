// The strict XML 1.0 check of libxml2's xmllint, for what pugixml, lenient about characters,
// would let pass; and the MusicXML 4.0 schema check of a score.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#ifndef KORVEL_MUSICXML_SCHEMA
#define KORVEL_MUSICXML_SCHEMA "tests/exchange/musicxml-schema/musicxml.xsd"
#endif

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

// What xmllint finds wrong with a score file against the MusicXML 4.0 schema (the copy in
// tests/exchange/musicxml-schema, with no network): empty when it validates, nothing when
// xmllint cannot be run.
inline std::optional<std::string> MusicXmlSchemaErrors(const std::filesystem::path& score) {
    if (!HaveXmlLint()) return std::nullopt;
    const std::filesystem::path schema = KORVEL_MUSICXML_SCHEMA;
    const std::string command = "XML_CATALOG_FILES='" +
                                (schema.parent_path() / "catalog.xml").string() +
                                "' xmllint --noout --nonet --schema '" + schema.string() + "' '" +
                                score.string() + "' 2>&1";
    std::FILE* lint = ::popen(command.c_str(), "r");
    if (!lint) return std::nullopt;
    std::string said;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, lint)) > 0;) said.append(buffer, n);
    return ::pclose(lint) == 0 ? std::string() : said;
}

} // namespace korvel::test
