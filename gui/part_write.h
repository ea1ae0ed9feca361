// How a property writer says it refuses: the write then fails with the one
// message that names the part, its kind and the property (a PlainError adds
// its own text to it).
#pragma once

namespace pola {

struct WriteRefused {};

}  // namespace pola
