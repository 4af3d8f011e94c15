#include "driver/message_format.h"

#include "host/message_text.h"
#include "host/visible_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>

namespace
{

// One conversion of the format, as printf reads it: flags, width, precision, length modifier
// and conversion character. `spec` holds it for snprintf, with the number of each "*" written
// in (without flags, width and precision if it is too long to hold); `kind` is 0 when the format
// ends inside it.
struct Conversion {
    char spec[48];
    std::size_t specLength;
    char lengthModifier[3];
    char kind;
};

bool isFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool addToSpec(Conversion &conversion, const char *text, std::size_t length)
{
    if (conversion.specLength + length >= sizeof conversion.spec)
        return false;
    std::memcpy(conversion.spec + conversion.specLength, text, length);
    conversion.specLength += length;
    conversion.spec[conversion.specLength] = '\0';
    return true;
}

bool addNumberToSpec(Conversion &conversion, int number)
{
    char digits[16];
    int length = std::snprintf(digits, sizeof digits, "%d", number);
    return addToSpec(conversion, digits, static_cast<std::size_t>(length));
}

// A width: digits, or "*" taken from the arguments (a negative one is the flag "-" and its
// number, as in printf).
const char *readWidth(const char *at, Conversion &conversion, va_list *arguments, bool &fits)
{
    if (*at == '*') {
        int width = va_arg(*arguments, int);
        fits = fits && addNumberToSpec(conversion, width);
        return at + 1;
    }
    const char *end = at;
    while (isDigit(*end))
        ++end;
    fits = fits && addToSpec(conversion, at, static_cast<std::size_t>(end - at));
    return end;
}

// A precision after its ".": digits, or "*" taken from the arguments; a negative one counts as
// none, as in printf.
const char *readPrecision(const char *at, Conversion &conversion, va_list *arguments, bool &fits)
{
    if (*at == '*') {
        int precision = va_arg(*arguments, int);
        if (precision >= 0)
            fits = fits && addToSpec(conversion, ".", 1) && addNumberToSpec(conversion, precision);
        return at + 1;
    }
    fits = fits && addToSpec(conversion, ".", 1);
    return readWidth(at, conversion, arguments, fits);
}

const char *readLengthModifier(const char *at, Conversion &conversion)
{
    std::size_t length = 0;
    if ((at[0] == 'h' && at[1] == 'h') || (at[0] == 'l' && at[1] == 'l'))
        length = 2;
    else if (*at != '\0' && std::strchr("hljztL", *at) != nullptr)
        length = 1;
    std::memcpy(conversion.lengthModifier, at, length);
    conversion.lengthModifier[length] = '\0';
    return at + length;
}

// Reads the conversion that starts at the "%" at `at`, taking the arguments of its "*"; answers
// where the format goes on.
const char *readConversion(const char *at, Conversion &conversion, va_list *arguments)
{
    conversion.specLength = 0;
    conversion.kind = 0;
    bool fits = addToSpec(conversion, "%", 1);
    const char *flagsEnd = at + 1;
    while (isFlag(*flagsEnd))
        ++flagsEnd;
    fits = fits && addToSpec(conversion, at + 1, static_cast<std::size_t>(flagsEnd - at - 1));
    at = readWidth(flagsEnd, conversion, arguments, fits);
    if (*at == '.')
        at = readPrecision(at + 1, conversion, arguments, fits);
    at = readLengthModifier(at, conversion);
    if (*at == '\0')
        return at;
    conversion.kind = *at;
    const char kind[] = {conversion.kind, '\0'};
    std::size_t modifierLength = std::strlen(conversion.lengthModifier);
    fits = fits && addToSpec(conversion, conversion.lengthModifier, modifierLength) &&
           addToSpec(conversion, kind, 1);
    if (!fits) {
        conversion.specLength = 0;
        addToSpec(conversion, "%", 1);
        addToSpec(conversion, conversion.lengthModifier, modifierLength);
        addToSpec(conversion, kind, 1);
    }
    return at + 1;
}

bool hasLength(const Conversion &conversion, const char *modifier)
{
    return std::strcmp(conversion.lengthModifier, modifier) == 0;
}

// The text of one conversion, cut to the piece; answers its length, or -1 when printf would not
// write one.
constexpr std::size_t pieceSize = 2048;

template <typename Value>
int formatPiece(char (&piece)[pieceSize], const Conversion &conversion, Value value)
{
    return std::snprintf(piece, pieceSize, conversion.spec, value);
}

int formatSigned(char (&piece)[pieceSize], const Conversion &c, va_list *arguments)
{
    if (hasLength(c, "l"))
        return formatPiece(piece, c, va_arg(*arguments, long));
    if (hasLength(c, "ll"))
        return formatPiece(piece, c, va_arg(*arguments, long long));
    if (hasLength(c, "j"))
        return formatPiece(piece, c, va_arg(*arguments, intmax_t));
    if (hasLength(c, "z"))
        return formatPiece(piece, c, va_arg(*arguments, std::make_signed_t<std::size_t>));
    if (hasLength(c, "t"))
        return formatPiece(piece, c, va_arg(*arguments, std::ptrdiff_t));
    return formatPiece(piece, c, va_arg(*arguments, int));
}

int formatUnsigned(char (&piece)[pieceSize], const Conversion &c, va_list *arguments)
{
    if (hasLength(c, "l"))
        return formatPiece(piece, c, va_arg(*arguments, unsigned long));
    if (hasLength(c, "ll"))
        return formatPiece(piece, c, va_arg(*arguments, unsigned long long));
    if (hasLength(c, "j"))
        return formatPiece(piece, c, va_arg(*arguments, uintmax_t));
    if (hasLength(c, "z"))
        return formatPiece(piece, c, va_arg(*arguments, std::size_t));
    if (hasLength(c, "t"))
        return formatPiece(piece, c, va_arg(*arguments, std::make_unsigned_t<std::ptrdiff_t>));
    return formatPiece(piece, c, va_arg(*arguments, unsigned));
}

int formatFloating(char (&piece)[pieceSize], const Conversion &c, va_list *arguments)
{
    if (hasLength(c, "L"))
        return formatPiece(piece, c, va_arg(*arguments, long double));
    return formatPiece(piece, c, va_arg(*arguments, double));
}

// A wide character as it comes through "...": a wint_t narrower than int (Windows) comes as int.
using PassedWideCharacter = std::conditional_t<sizeof(std::wint_t) < sizeof(int), int, std::wint_t>;

int formatText(char (&piece)[pieceSize], const Conversion &c, va_list *arguments)
{
    if (c.kind == 'c' && hasLength(c, "l"))
        return formatPiece(piece, c,
                           static_cast<std::wint_t>(va_arg(*arguments, PassedWideCharacter)));
    if (c.kind == 'c')
        return formatPiece(piece, c, va_arg(*arguments, int));
    if (hasLength(c, "l")) {
        const wchar_t *wide = va_arg(*arguments, const wchar_t *);
        return formatPiece(piece, c, wide != nullptr ? wide : L"(null)");
    }
    const char *text = va_arg(*arguments, const char *);
    return formatPiece(piece, c, text != nullptr ? text : "(null)");
}

bool isText(char kind)
{
    return kind == 's' || kind == 'c';
}

// The text of a conversion: a number as it is, a text made visible.
void appendConversion(MessageText &message, const Conversion &c, va_list *arguments)
{
    char piece[pieceSize];
    int length = -1;
    if (std::strchr("di", c.kind) != nullptr)
        length = formatSigned(piece, c, arguments);
    else if (std::strchr("ouxX", c.kind) != nullptr)
        length = formatUnsigned(piece, c, arguments);
    else if (std::strchr("fFeEgGaA", c.kind) != nullptr)
        length = formatFloating(piece, c, arguments);
    else if (isText(c.kind))
        length = formatText(piece, c, arguments);
    else if (c.kind == 'p')
        length = formatPiece(piece, c, va_arg(*arguments, void *));
    else if (c.kind == 'n')
        static_cast<void>(va_arg(*arguments, void *)); // never stores: a message only writes
    if (length < 0)
        return;
    std::size_t written = static_cast<std::size_t>(length) < pieceSize
                              ? static_cast<std::size_t>(length)
                              : pieceSize - 1;
    if (isText(c.kind))
        appendVisibleText(message, piece, written);
    else
        appendBytes(message, piece, written);
}

} // namespace

void formatMessage(char *buffer, std::size_t size, const char *format, va_list arguments)
{
    MessageText message = {buffer, size, 0};
    buffer[0] = '\0';
    va_list rest;
    va_copy(rest, arguments);
    while (*format != '\0') {
        const char *percent = std::strchr(format, '%');
        if (percent == nullptr) {
            appendBytes(message, format, std::strlen(format));
            break;
        }
        appendBytes(message, format, static_cast<std::size_t>(percent - format));
        if (percent[1] == '%') {
            appendBytes(message, "%", 1);
            format = percent + 2;
            continue;
        }
        Conversion conversion;
        format = readConversion(percent, conversion, &rest);
        if (conversion.kind == 0 || std::strchr("diouxXfFeEgGaAcspn", conversion.kind) == nullptr)
            appendBytes(message, percent, static_cast<std::size_t>(format - percent));
        else
            appendConversion(message, conversion, &rest);
    }
    va_end(rest);
}
