// List routines of table descriptions, and the numbered-name rule for unique names.
#pragma once

#include "support/UTextList.h"

#include <string>

/// A numbered variant of Name that fits in MaxLength bytes: the first MaxLength - Width bytes of
/// the name, "_" and a counter left-padded with "0" to Width - 1 digits (a longer counter is not
/// cut). The counter is 1, or n + 1 when the part after those bytes is "_" followed by a whole
/// number n.
/// ("CUSTOMER", 30, 4) -> "CUSTOMER_001"; a 30-byte name ending in "_001" -> its first 26 bytes +
/// "_002". Callers repeat the call while the result is still taken. The cut never splits a UTF-8
/// character.
std::string MakeNumberedName(const std::string& Name, int MaxLength, int Width);

/// Whether some entry is the empty text.
bool HasEmptyString(const TTextList& List);
/// Whether every entry of List is found in Other, ignoring case; true for an empty List.
bool ContainsAllStrings(const TTextList& List, const TTextList& Other);
/// Replaces every entry by DequoteStr(entry, Quote).
void DequoteStrings(TTextList& List, char Quote);
/// Deletes entries from the end while they are empty or blank; stops at the first other entry.
void TrimTrailingEmptyStrings(TTextList& List);
/// Target becomes the entries of Source in lower case, in order.
void LowerCaseStrings(const TTextList& Source, TTextList& Target);
/// Adds Text unless List already holds it (ignoring case).
void AddStringIfMissing(TTextList& List, const std::string& Text);
