# SPDX-License-Identifier: MIT
# The awk functions the shape checks share to read words out of a dump of
# a binary's bytes: byte[ADDRESS] holds each byte as two hex digits.

# The value of a hex number, with or without 0x.
function hex(text,   value, i, digit) {
  sub(/^0[xX]/, "", text); value = 0
  for (i = 1; i <= length(text); i++) {
    digit = index("0123456789abcdef", tolower(substr(text, i, 1))) - 1
    value = value * 16 + digit
  }
  return value
}

# The little-endian word of SIZE bytes stored at AT.
function slot(at, size,   value, k) {
  value = 0
  for (k = size - 1; k >= 0; k--) value = value * 256 + hex(byte[at + k])
  return value
}
