/*
** The one-character escapes of JSON strings, internal to the library: shared by the parser, which
** resolves them while reading, and the writer's UnescapedString.
*/
#pragma once

namespace kpn {
namespace jsonesc {

// The byte that the escape "\c" stands for, or 0 when c is not a one-character escape (\u among them).
inline char ResolveSimpleEscape(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

}  // namespace jsonesc
}  // namespace kpn
