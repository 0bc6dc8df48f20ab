#include "clicking/key_name.h"

#include <QString>

namespace clicking {
namespace {

std::string upper(const QString& text) {
    return text.toUpper().toStdString();
}

}  // namespace

std::string key_display_name(const platform::Key& key) {
    if (key.character) {
        // fromUcs4 turns a value that is no code point (a surrogate, beyond U+10FFFF) into
        // U+FFFD rather than failing.
        const char32_t character = *key.character;
        return upper(QString::fromUcs4(&character, 1));
    }
    if (!key.name.empty())
        return upper(QString::fromStdString(key.name));
    return upper(QString::fromStdString(key.text()));
}

}  // namespace clicking
