#include "cli/pattern_warnings.h"

#include <algorithm>

#include "path/ascii.h"

namespace talmo {

namespace {

// The length of the class that begins the text ("[" and its members through the closing "]",
// which may be its first member), or of the rest of the expression when no "]" closes it.
std::size_t classLength(std::string_view text) {
    std::size_t end = 1;
    if (end < text.size() && text[end] == '^') {
        ++end;
    }
    if (end < text.size() && text[end] != ',') {
        ++end;
    }
    while (end < text.size() && text[end] != ']' && text[end] != ',') {
        ++end;
    }
    return end < text.size() && text[end] == ']' ? end + 1 : end;
}

// The length of the element that begins the text: an escape, a class or one character.
std::size_t elementLength(std::string_view text) {
    if (text[0] == '\\') {
        return std::min<std::size_t>(2, text.size());
    }
    return text[0] == '[' ? classLength(text) : 1;
}

// The comma-separated expressions of a text of the default syntax, as the compiler splits it:
// "\," and a comma inside a class do not separate, and a comma at the very end adds none.
std::vector<std::string_view> expressionsOf(std::string_view text) {
    std::vector<std::string_view> expressions;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ',') {
            expressions.push_back(text.substr(start, at - start));
            start = ++at;
        } else {
            at += elementLength(text.substr(at));
        }
    }
    if (start < text.size()) {
        expressions.push_back(text.substr(start));
    }
    return expressions;
}

// The character after the first backslash, outside classes, that stands before a letter or
// before "|", "+" or "?", which other syntaxes give a meaning and this one takes literally;
// NUL when there is none.
char misleadingEscapeIn(std::string_view expression) {
    for (std::size_t at = 0; at < expression.size(); at += elementLength(expression.substr(at))) {
        if (expression[at] != '\\' || at + 1 == expression.size()) {
            continue;
        }
        const char escaped = expression[at + 1];
        if (isAsciiLetter(escaped) || escaped == '|' || escaped == '+' || escaped == '?') {
            return escaped;
        }
    }
    return '\0';
}

// What "\X" is taken for here, and how to write what other syntaxes mean by it.
std::string escapeWarning(char escaped) {
    const std::string escape = std::string("\\") + escaped;
    const std::string warning = escape + " matches \"" + escaped + "\"; ";
    switch (escaped) {
        case 'd':
            return warning + "for a digit write [0-9], or use -E";
        case 'D':
            return warning + "for any character but a digit write [^0-9], or use -E";
        case 'w':
            return warning + "for a letter, digit or _ write [A-Za-z0-9_], or use -E";
        case 'W':
            return warning + "for any character but those write [^A-Za-z0-9_], or use -E";
        case '|':
            return warning + "for either of two expressions write a comma between them, or use -E";
        case '+':
            return warning + "for one or more of x write xx*, or use -E";
        case '?':
            return warning + "for x or nothing write x\\{0,1\\}, or use -E";
        default:
            return warning + "for what " + escape + " means in RE2's syntax use -E";
    }
}

// Where the class of a wildcard that begins at open ends (its "]"), or npos for a "[" that no
// "]" closes, which is then a literal character.
std::size_t wildcardClassEnd(std::string_view wildcard, std::size_t open) {
    std::size_t first = open + 1;
    if (first < wildcard.size() && (wildcard[first] == '!' || wildcard[first] == '^')) {
        ++first;
    }
    return wildcard.find(']', first + 1);
}

std::string wildcardWarning(std::string_view expression, bool extendedSyntax) {
    return std::string(expression) + " is a shell wildcard; the expression for the names it " +
           "matches is " + expressionForWildcard(expression, extendedSyntax);
}

// The warnings for one expression, in the order its text shows them.
void addWarnings(std::vector<std::string>& warnings, std::string_view expression,
                 bool extendedSyntax) {
    if (!expression.empty() && (expression[0] == '*' || expression[0] == '?')) {
        warnings.push_back(wildcardWarning(expression, extendedSyntax));
    }
    if (!extendedSyntax) {
        if (const char escaped = misleadingEscapeIn(expression)) {
            warnings.push_back(escapeWarning(escaped));
        }
    }
}

}  // namespace

std::string expressionForWildcard(std::string_view wildcard, bool extendedSyntax) {
    const std::string_view special = extendedSyntax ? ".[\\$^*+?(){}|" : ".[\\$^*,";
    std::string body;
    for (std::size_t at = 0; at < wildcard.size(); ++at) {
        char character = wildcard[at];
        const std::size_t classEnd =
            character == '[' ? wildcardClassEnd(wildcard, at) : std::string_view::npos;
        if (character == '*') {
            body += ".*";
        } else if (character == '?') {
            body += '.';
        } else if (classEnd != std::string_view::npos) {
            const bool negated = wildcard[at + 1] == '!' || wildcard[at + 1] == '^';
            body += negated ? "[^" : "[";
            const std::size_t first = at + (negated ? 2 : 1);
            body.append(wildcard.substr(first, classEnd + 1 - first));
            at = classEnd;
        } else {
            if (character == '\\' && at + 1 < wildcard.size()) {
                character = wildcard[++at];
            }
            if (special.find(character) != std::string_view::npos) {
                body += '\\';
            }
            body += character;
        }
    }
    // A wildcard matches the whole name, an expression anywhere in it: a "*" at either end
    // stands for an end left open.
    std::string_view middle = body;
    const bool openStart = middle.starts_with(".*");
    while (middle.starts_with(".*")) {
        middle.remove_prefix(2);
    }
    if (middle.empty()) {
        return "^";
    }
    const bool openEnd = middle.ends_with(".*");
    while (middle.ends_with(".*")) {
        middle.remove_suffix(2);
    }
    std::string expression(openStart ? "" : "^");
    expression += middle;
    if (!openEnd) {
        expression += '$';
    }
    return expression;
}

std::vector<std::string> patternWarnings(std::string_view text, bool extendedSyntax,
                                         bool invertMatch) {
    std::vector<std::string> warnings;
    if (text.empty()) {
        // An empty RE2 expression matches every name; an empty word of the default syntax
        // holds no expression at all.
        if (!extendedSyntax && !invertMatch) {
            warnings.emplace_back(
                "the expression is empty and selects nothing; ^ selects every name");
        }
        return warnings;
    }
    if (extendedSyntax) {
        addWarnings(warnings, text, true);
        return warnings;
    }
    for (const std::string_view expression : expressionsOf(text)) {
        addWarnings(warnings, expression, false);
    }
    return warnings;
}

}  // namespace talmo
