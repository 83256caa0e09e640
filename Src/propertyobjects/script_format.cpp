/*
 * Joins the fixed fragments of script_format.h with a relation's values into finished script
 * lines. Each builder converts its 8-bit pieces from the code page and returns whole lines with
 * their line feeds, so a caller can append the results one after another. Nothing here checks or
 * cleans a value: texts must already be fit for a string literal when they arrive.
 */
#include "script_format.h"

namespace mv::scriptlines {
namespace {

UniString Text(std::string_view bytes) { return UniString::FromCodePage(bytes); }

}  // namespace

UniString SetLines(const std::string& setName) {
  return Text(kSetStart).Append(Text(setName)).Append(Text("\"\n\n"));
}

UniString AVARelationLines(const UniString& displayText, const UniString& expression, const UniString& factor) {
  UniString lines = Text(kComponentStart);
  lines.Append(displayText).Append(Text("\", ")).Append(expression).Append(Text(kAVAAfterExpression));
  // The expression is bracketed so that the factor applies to all of it.
  lines.Append(Text(kReference)).Append(Text(kAVASecondReference)).Append(expression).Append(Text(") * "));
  return lines.Append(factor).Append(u'\n');
}

UniString CostRelationLines(const std::string& componentCode, const std::string& entryCode,
                            const UniString& expression, double factor, uint32_t fieldNumber) {
  UniString lines = Text(kReference);
  lines.Append(Text(componentCode)).Append(Text(kBetweenCodes)).Append(Text(entryCode));
  lines.Append(Text(kBeforeExpression)).Append(expression).Append(Text(kFactorMark));
  // Two decimals are all the script keeps: 1.5 is written as 1.50 and 0.126 as 0.13, so a reader
  // gets the rounded factor back.
  lines.Append(UniString::Printf("%.2f", factor)).Append(u'\n');
  // The number as unsigned decimal on every platform (a long may be 32 bits).
  lines.Append(Text(kCommentedReference)).Append(Text(std::to_string(fieldNumber))).Append(Text("\"\n"));
  return lines;
}

UniString LeftOutLine(const UniString& what) { return Text(kLeftOutStart).Append(what).Append(u'\n'); }

// For the name "area", "area*2" gives true, since '*' follows at index 4, while "area_net" gives
// false.
bool RequestsParameter(const UniString& expression, const UniString& name) {
  if (name.IsEmpty()) return false;
  const long at = expression.FindFirst(name);
  if (at < 0) return false;
  const size_t behind = static_cast<size_t>(at) + name.Length();
  // The length test comes first because a name that ends the expression has no unit behind it to
  // look at.
  return behind >= expression.Length() || expression[behind] != u'_';
}

UniString RequestLines(const UniString& name) {
  return UniString::Printf(
      "rrr = REQUEST (\"ASSOCLP_PARVALUE\", \"%T\", notused_nameorindex,\\\n"
      "notused_type, notused_flags, notused_dim1, notused_dim2, %T)\n",
      &name, &name);
}

}  // namespace mv::scriptlines
