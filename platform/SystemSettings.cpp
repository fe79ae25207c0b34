/*
 * Keeps one process-wide SystemFormat behind a mutex. It is filled from the environment's locale
 * on the first query and kept until ResetSystemFormat marks it unloaded or SetSystemFormat
 * replaces it. Every accessor takes the lock and goes through LoadedLocked, so concurrent first
 * queries read the locale only once. FormatFromLocaleStrings turns the locale's radix character
 * and strftime time format into the separators and the hh/nn/ss pattern; anything it cannot derive
 * keeps the struct's defaults.
 */
#include "platform/SystemSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
SystemFormat g_format;
bool g_loaded = false;

SystemFormat ReadLocale() {
  // A separate locale object built from the environment ("") is queried, so the process's global
  // locale is left as it is.
  locale_t loc = newlocale(LC_NUMERIC_MASK | LC_TIME_MASK, "", static_cast<locale_t>(0));
  // When the locale cannot be built, the defaults ('.', ':', "hh:nn:ss") are used.
  if (loc == static_cast<locale_t>(0)) return SystemFormat{};
  SystemFormat f =
      FormatFromLocaleStrings(nl_langinfo_l(RADIXCHAR, loc), nl_langinfo_l(T_FMT, loc));
  // Freed only after parsing, because the strings nl_langinfo_l returns belong to this locale
  // object.
  freelocale(loc);
  return f;
}

// Call with g_mutex held.
const SystemFormat& LoadedLocked() {
  if (!g_loaded) {
    // ResetSystemFormat only clears g_loaded, so the next query reads the locale again here.
    g_format = ReadLocale();
    g_loaded = true;
  }
  return g_format;
}

}  // namespace

SystemFormat FormatFromLocaleStrings(const char* radix, const char* t_fmt) {
  SystemFormat f;
  // Only a one-character radix is taken; a longer one (a multibyte character, for instance) leaves
  // '.'.
  if (radix && radix[0] && !radix[1]) f.decimal_separator = radix[0];
  if (!t_fmt || !*t_fmt) return f;
  std::string out;
  bool sep_found = false;
  for (const char* p = t_fmt; *p; ++p) {
    if (*p != '%') {
      // The first literal ':', '.' or '-' becomes the time separator; "%H.%M" gives '.'.
      if (!sep_found && (*p == ':' || *p == '.' || *p == '-')) {
        f.time_separator = *p;
        sep_found = true;
      }
      out += *p;
      continue;
    }
    ++p;
    while (*p == 'E' || *p == 'O' || *p == '-' || *p == '_' || *p == '0') ++p;
    switch (*p) {
      case 'H':
      case 'I':
      case 'k':
      case 'l':
        out += "hh";
        break;
      case 'M':
        out += "nn";
        break;
      case 'S':
        out += "ss";
        break;
      case 'p':
      case 'P':
        out += "am/pm";
        break;
      case 'T':
        out += "hh:nn:ss";
        sep_found = true;
        f.time_separator = ':';
        break;
      case 'R':
        out += "hh:nn";
        sep_found = true;
        f.time_separator = ':';
        break;
      // A lone '%' at the end: stepping back lets the loop's ++p land on the terminator and stop,
      // instead of reading past it.
      case '\0':
        --p;
        break;
      // Any other conversion adds nothing; "%H:%M:%S %Z" gives "hh:nn:ss " before the trailing
      // space is trimmed.
      default:
        break;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // If nothing was recognised, the default pattern stays. "%I:%M:%S %p" gives "hh:nn:ss am/pm"
  // with ':'.
  if (!out.empty()) f.long_time_format = out;
  return f;
}

const SystemFormat& GetSystemFormat() {
  std::lock_guard lock(g_mutex);
  return LoadedLocked();
}

// The single values are copied under the lock: a test may set the format while link and
// export threads format numbers.
char DecimalSeparator() {
  std::lock_guard lock(g_mutex);
  return LoadedLocked().decimal_separator;
}
char TimeSeparator() {
  std::lock_guard lock(g_mutex);
  return LoadedLocked().time_separator;
}
std::string LongTimeFormat() {
  std::lock_guard lock(g_mutex);
  return LoadedLocked().long_time_format;
}

void SetSystemFormat(const SystemFormat& format) {
  std::lock_guard lock(g_mutex);
  g_format = format;
  // Marking it loaded keeps the next query from overwriting the values set here with the locale's.
  g_loaded = true;
}

void ResetSystemFormat() {
  std::lock_guard lock(g_mutex);
  g_loaded = false;
}

}  // namespace platform
