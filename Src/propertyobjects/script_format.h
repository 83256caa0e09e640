// The property script lines the add-on writes, described once for the
// generators that write them and the reader that reads cost relations back.
//
//   database_set "<set name>"                                    then an empty line
//   component "<item display text>", <expression>, "", 1, "001", "AVA"
//   ref component "002", "AVA", (<expression>) * <factor>        AVA: a pair a relation
//   ref component "<component code>", "<entry code>", (<expression>)*<factor, 2 decimals>
//   ! ref component "<quantity field number>"                    cost: a pair a relation
//   ! left out: <what>                                           a relation left out
//
// Quoted texts hold no double quote (script_text.h). The reader finds a cost
// relation's entry code as the quoted text after kBetweenCodes, its factor
// after the line's last kFactorMark, and its quantity field number as the
// quoted text of the next kReference.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/uni_string.h"

namespace mv::scriptlines {

inline constexpr std::string_view kSetStart = "database_set \"";
inline constexpr std::string_view kReference = "ref component \"";
// An AVA relation's first line; the comment after a cost reference line; a
// relation left out.
inline constexpr std::string_view kComponentStart = "component \"";
inline constexpr std::string_view kCommentedReference = "! ref component \"";
inline constexpr std::string_view kLeftOutStart = "! left out: ";
// Between the component code and the entry code of a cost relation.
inline constexpr std::string_view kBetweenCodes = "\", \"";
// After the entry code, before the bracketed expression.
inline constexpr std::string_view kBeforeExpression = "\", (";
// Closes the expression; the factor follows.
inline constexpr std::string_view kFactorMark = ")*";
// An AVA relation's first line after its expression, and its second line's
// text between kReference and the expression.
inline constexpr std::string_view kAVAAfterExpression = ", \"\", 1, \"001\", \"AVA\"\n";
inline constexpr std::string_view kAVASecondReference = "002\", \"AVA\", (";

// Whether an expression requests the room parameter `name`: it names it, and
// the name's first occurrence is not the start of a longer name (followed by
// '_').
bool RequestsParameter(const UniString& expression, const UniString& name);
// The request lines of one room parameter.
UniString RequestLines(const UniString& name);

UniString SetLines(const std::string& setName);
UniString AVARelationLines(const UniString& displayText, const UniString& expression, const UniString& factor);
UniString CostRelationLines(const std::string& componentCode, const std::string& entryCode,
                            const UniString& expression, double factor, uint32_t fieldNumber);
// `what` is made safe by the caller.
UniString LeftOutLine(const UniString& what);

}  // namespace mv::scriptlines
