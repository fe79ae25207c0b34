#pragma once
// The program's embedded resources (fonts, button pictures under ":/icons/") and their paths in the Qt resource system.

namespace korvalis_resources {

inline constexpr const char* kSeg7Font = ":/fonts/KorvalisSeg7.ttf";
inline constexpr const char* kSeg7ItalicFont = ":/fonts/KorvalisSeg7Italic.ttf";
inline constexpr const char* kGostFont = ":/fonts/KorvalisGOST.ttf";

// Makes the resources above reachable. The resource data sits in a static library, where the
// linker would drop it unless something refers to it; this call is that reference. Idempotent.
void InitResources();

}  // namespace korvalis_resources
