// Font fallback per character over fontconfig, cached for the process as the font caches are.
#include "qevhost/render/font_fallback.h"

#include "platform/system/utf.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>

namespace qevhost {
namespace {

// The charset of the font fontconfig matches for a family; null when none matches.
FcCharSet* MatchedCharset(const std::string& family) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (pattern == nullptr) return nullptr;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return nullptr;
    FcCharSet* charset = nullptr;
    FcCharSet* copy = nullptr;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch) copy = FcCharSetCopy(charset);
    FcPatternDestroy(match);
    return copy;
}

// The family of the first sans font fontconfig sorts ahead that has c; empty when none has it.
std::string FamilyWith(FcChar32 c) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    std::string family;
    for (int i = 0; fonts != nullptr && i < fonts->nfont && family.empty(); ++i) {
        FcCharSet* charset = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
            FcCharSetHasChar(charset, c) && FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
            family = reinterpret_cast<const char*>(name);
    }
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    return family;
}

struct FallbackCache {
    std::map<std::string, FcCharSet*> primary;
    std::map<FcChar32, std::string> families;
};

FallbackCache* gCache = nullptr;

// At exit: the charsets, then fontconfig's own configuration, so that leak checkers stay quiet
// (the pictures release it the same way; a second release finds nothing left).
void ReleaseCache() {
    for (auto& entry : gCache->primary)
        if (entry.second != nullptr) FcCharSetDestroy(entry.second);
    delete gCache;
    gCache = nullptr;
    FcFini();
}

FallbackCache& Cache() {
    if (gCache == nullptr) {
        gCache = new FallbackCache;
        std::atexit(ReleaseCache);
    }
    return *gCache;
}

std::string FamilyFor(FcChar32 c, const std::string& primaryFamily) {
    FallbackCache& cache = Cache();
    auto primary = cache.primary.find(primaryFamily);
    if (primary == cache.primary.end()) primary = cache.primary.emplace(primaryFamily, MatchedCharset(primaryFamily)).first;
    if (primary->second == nullptr || FcCharSetHasChar(primary->second, c)) return primaryFamily;
    auto known = cache.families.find(c);
    if (known == cache.families.end()) known = cache.families.emplace(c, FamilyWith(c)).first;
    return known->second.empty() ? primaryFamily : known->second;
}

}  // namespace

std::vector<TextRun> SplitByFont(const std::string& text, const std::string& primaryFamily) {
    std::vector<TextRun> runs;
    for (const char32_t c : platform::CodePoints(text)) {
        const std::string family = FamilyFor(static_cast<FcChar32>(c), primaryFamily);
        if (runs.empty() || runs.back().family != family) runs.push_back(TextRun{"", family});
        platform::AppendUtf8(runs.back().utf8, c);
    }
    return runs;
}

}  // namespace qevhost
