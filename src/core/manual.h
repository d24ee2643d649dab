// The built-in user manual: one self-contained Italian/English HTML page
// (23 sections, a table of contents, the theme colours, a small script that
// shows one language and remembers the choice in the browser), and the file
// URL that hands a copy of it to the browser. Pure functions; window's thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace manual {

/// The file name of the manual, in the program folder or beside settings.ini.
inline constexpr std::string_view kFileName = "Manuale-KOV-QUP.html";

/// The whole page, UTF-8. Each section is `<section id="ANCHOR">` holding an
/// Italian block `<div class="it">` and an English one `<div class="en">`,
/// each starting with its `<h2>` heading; the table of contents links every
/// anchor once. The language shown comes from "lang=it" / "lang=en" in the
/// address, else the choice kept in the browser's local storage under
/// "kov-qup-lang", else the browser's language (Italian for "it...", English
/// otherwise). The logo is `logo_png` embedded as a data URL, `<img
/// class="logo" id="logo" alt="KOV-QUP" src="data:image/png;base64,...">`;
/// without it an empty element `id="logo"` keeps its place.
std::string page(std::string_view logo_png = {});

/// The file:// URL of an absolute path, every byte outside the unreserved
/// characters and "/" written %XX (UTF-8 bytes, upper-case hex): a blank is
/// "%20", "è" is "%C3%A8". On Windows backslashes become "/" and the drive's
/// ":" stays, giving "file:///C:/...".
std::string file_url(const std::filesystem::path& file);

}  // namespace manual
