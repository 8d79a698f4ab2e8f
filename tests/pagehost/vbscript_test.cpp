// VBScript pages run in-process through the page model: one small page per
// construct with the output it must give, and pages that must fail with
// their line and message.
#include <gtest/gtest.h>

#include <ostream>

#include "apartment.h"
#include "page.h"
#include "page_error.h"
#include "pagehost_process.h"

namespace pagehost::testing {
namespace {

// The optional query becomes the request's query string, so only cases that read Request set it.
struct PageCase {
    const char* name;
    std::string page;
    std::string expected;
    std::string query = {};
};

void PrintTo(const PageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Writes the text as page.asp in a temporary folder that lasts only for this call, and runs it
// inside an Apartment held for the whole of runPage. Callers read only the body of the returned
// output.
PageOutput runText(const std::string& text, const std::string& query = {}, ScriptLimits limits = {})
{
    const TempFolder folder;
    PageRequest request;
    request.pageFile = folder.write("page.asp", text);
    request.pageName = "page.asp";
    request.queryString = query;
    // This is set even when the caller passes its own limits, so every page without a directive
    // runs as VBScript. The limits are a by-value copy, so the caller's copy keeps its own
    // language.
    limits.defaultLanguage = ScriptLanguage::VBScript;
    const Apartment apartment;
    return runPage(request, limits);
}

class VBScriptOutput : public ::testing::TestWithParam<PageCase> {};

TEST_P(VBScriptOutput, PageWritesWhatTheLanguageGives)
{
    const PageCase& c = GetParam();
    // Any std::exception, PageError included, becomes a failure carrying its message, so one bad
    // case does not stop the others.
    try {
        EXPECT_EQ(runText(c.page, c.query).body, c.expected);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

// Shared by the output instantiations to name each case after its name field.
std::string name(const ::testing::TestParamInfo<PageCase>& info)
{
    return info.param.name;
}

// With query "a=1&b=x+y", QueryString("b") gives "x y" with '+' read as a space, and Count is 2.
// ServerVariables("QUERY_STRING") gives the raw text. Response.End stops all later output, even
// inside a Sub under On Error Resume Next. Only script blocks marked runat server run; a plain
// <script> is kept as page text.
INSTANTIATE_TEST_SUITE_P(
    PageModel, VBScriptOutput,
    ::testing::Values(
        PageCase{"LiteralTextAndBlocks", "a<% Response.Write \"b\" %>c<%= \"d\" %>e", "abcde"},
        PageCase{"DirectiveAnyCaseAndBlankLine", "<%@ language=\"vbscript\" %>\r\nok", "ok"},
        PageCase{"BlockIfAroundText", "<% x = 2 %><% If x = 2 Then %>two<% Else %>other<% End If %>", "two"},
        PageCase{"LoopAroundText", "<% For i = 1 To 3 %>[<%= i %>]<% Next %>", "[1][2][3]"},
        PageCase{"TrailingWhiteSpaceAfterLastBlockIsDropped", "x<% Response.Write 1 %>\r\n  \n", "x1"},
        PageCase{"ResponseEndStopsThePage", "a<% Response.End %>b<% Response.Write \"c\" %>", "a"},
        PageCase{"ResponseEndInsideProcedureIgnoresOnError",
                 "<% On Error Resume Next\nSub Stop()\nResponse.End\nEnd Sub\nStop\n"
                 "Response.Write \"after\" %>",
                 ""},
        PageCase{"RequestDefaultProperties",
                 "<%= Request(\"a\") %>|<%= Request.QueryString(\"a\") %>|"
                 "<%= Request.QueryString(\"b\") %>|<%= Request.QueryString.Count %>|"
                 "<%= Request.ServerVariables(\"QUERY_STRING\") %>",
                 "1|1|x y|2|a=1&b=x+y", "a=1&b=x+y"},
        PageCase{"ForEachOverQueryString",
                 "<% For Each k In Request.QueryString %>[<%= k %>=<%= Request.QueryString(k) %>]"
                 "<% Next %>",
                 "[a=1][b=2]", "a=1&b=2"},
        PageCase{"ServerHelpers", "<%= Server.HTMLEncode(\"<a>&\") %> <%= Server.URLEncode(\"a b\") %>",
                 "&lt;a&gt;&amp; a+b"},
        PageCase{"NullAndEmptyWriteNothing", "[<%= Null %>][<%= Empty %>]", "[][]"},
        PageCase{"ServerScriptBlocks",
                 "<SCRIPT language=\"VBScript\" RunAt=\"Server\">\nFunction Shout(s)\nShout = UCase(s)\n"
                 "End Function\n</script>a<%= Shout(\"b\") %><script>client()</script>"
                 "<script runat=server>Response.Write \"c\"</script>",
                 "aB<script>client()</script>c"}),
    name);

INSTANTIATE_TEST_SUITE_P(
    Expressions, VBScriptOutput,
    ::testing::Values(
        PageCase{"PlusAddsNumbersAndNumericText", "<%= 1 + \"2\" %>|<%= \"1\" + \"2\" %>|<%= 1 & 2 %>",
                 "3|12|12"},
        PageCase{"ConcatenationTreatsNullAsEmpty", "<%= Null & \"a\" %>|<%= IsNull(Null & Null) %>",
                 "a|True"},
        PageCase{"NullPropagates", "<%= IsNull(Null + 1) %> <%= IsNull(1 = Null) %> <%= IsNull(Not Null) %>",
                 "True True True"},
        PageCase{"Division",
                 "<%= 7 / 2 %> <%= 7 \\ 2 %> <%= 7 Mod 3 %> <%= -7 \\ 2 %> <%= 2.5 \\ 1 %> <%= 3.5 \\ 1 %>",
                 "3.5 3 1 -3 2 4"},
        PageCase{"PowerAndUnaryMinus", "<%= 2 ^ 10 %> <%= -2 ^ 2 %> <%= 2 ^ 3 ^ 2 %>", "1024 -4 64"},
        PageCase{"Precedence", "<%= 1 + 2 * 3 %> <%= (1 + 2) * 3 %> <%= 2 * 3 & 4 %> <%= 10 - 2 - 3 %>",
                 "7 9 64 5"},
        PageCase{"IntegerOverflowWidens",
                 "<%= TypeName(32767 + 1) %> <%= 32767 + 1 %> <%= TypeName(2147483647 + 1) %> "
                 "<%= TypeName(1 + 1) %> <%= TypeName(1.5 + 1) %>",
                 "Long 32768 Double Integer Double"},
        PageCase{"Comparisons",
                 "<%= 1 < 2 %> <%= \"a\" < \"b\" %> <%= \"10\" < \"9\" %> <%= 2 >= 2 %> <%= 1 <> 1 %> "
                 "<%= \"5\" = 5 %>",
                 "True True True True False True"},
        PageCase{"NumberVariableIsLessThanTextVariable", "<% a = 5 : b = \"5\" %><%= a = b %> <%= a < b %>",
                 "False True"},
        PageCase{"LogicIsBitwiseOnNumbers",
                 "<%= True And False %> <%= 12 And 10 %> <%= 12 Or 3 %> <%= 5 Xor 3 %> <%= Not 0 %> "
                 "<%= True Eqv True %> <%= False Imp True %>",
                 "False 8 15 6 -1 True True"},
        PageCase{"NullLogic", "<%= Null And False %> <%= Null Or True %> <%= IsNull(Null And True) %>",
                 "False True True"},
        PageCase{"NothingAndIs",
                 "<% Set a = Nothing : Set d = CreateObject(\"Scripting.Dictionary\") : Set e = d %>"
                 "<%= a Is Nothing %> <%= d Is e %> <%= d Is Nothing %> <%= IsObject(a) %>",
                 "True True False True"},
        PageCase{"HexOctalAndRealLiterals",
                 "<%= &HFF %> <%= &H10& %> <%= &O17 %> <%= 1.5E3 %> <%= .5 %> <%= &HFFFF %>",
                 "255 16 15 1500 0.5 -1"},
        PageCase{"RealText",
                 "<%= 1 / 3 %> <%= 1E+20 %> <%= 0.1 + 0.2 %> <%= 1.5E-05 %> <%= CSng(1) * 1.5 %> <%= CSng(2) "
                 "/ 3 %>",
                 "0.333333333333333 1E+20 0.3 1.5E-05 1.5 0.666666666666667"},
        PageCase{"StringEscapesAndCase", "<% S = \"say \"\"hi\"\"\" %><%= s %> <%= LEN(S) %>",
                 "say \"hi\" 8"},
        PageCase{"DatesLiteralsAndText",
                 "<% d = #2026-12-17 7:05:09 PM# %><%= d %>|<%= Year(d) %>-<%= Month(d) %>-<%= Day(d) %> "
                 "<%= Hour(d) %>:<%= Minute(d) %>:<%= Second(d) %> <%= Weekday(d) %>|<%= DateSerial(2024, "
                 "14, 1) %>|"
                 "<%= DateAdd(\"m\", 1, #1/31/2024#) %>|<%= DateDiff(\"d\", #1/1/2024#, #3/1/2024#) %>|"
                 "<%= #12/17/2026# + 1 %>|<%= TypeName(Now) %>",
                 "12/17/2026 7:05:09 PM|2026-12-17 19:5:9 5|2/1/2025|2/29/2024|60|12/18/2026|Date"}),
    name);

// For 10 To 1 Step -3 writes 10 7 4 1 and leaves i at -2, one step past the end. For 5 To 1 with
// the default step runs no times. Do ... Loop While starting at 10 runs once, giving 11, so the
// loop forms write 3, 2, 11, 4 and 6. Erase on a Dim array empties its elements but keeps UBound
// 2, and UBound(Array()) is -1.
INSTANTIATE_TEST_SUITE_P(
    Statements, VBScriptOutput,
    ::testing::Values(
        PageCase{
            "IfElseIfElse",
            "<% For Each n In Array(1, 2, 3)\nIf n = 1 Then\nResponse.Write \"one \"\nElseIf n = 2 Then\n"
            "Response.Write \"two \"\nElse\nResponse.Write \"many\"\nEnd If\nNext %>",
            "one two many"},
        PageCase{
            "SingleLineIf",
            "<% x = 3\nIf x > 2 Then Response.Write \"a\" : Response.Write \"b\" Else Response.Write \"c\"\n"
            "If x < 2 Then Response.Write \"d\"\nResponse.Write \"e\" %>",
            "abe"},
        PageCase{"IfWithNullIsFalse", "<% If Null Then Response.Write \"t\" Else Response.Write \"f\" %>",
                 "f"},
        PageCase{"SelectCase",
                 "<% For i = 1 To 5\nSelect Case i\nCase 1, 2\nResponse.Write \"a\"\nCase 3\nResponse.Write "
                 "\"b\"\n"
                 "Case Else\nResponse.Write \"c\"\nEnd Select\nNext\nSelect Case \"x\"\nCase \"X\"\n"
                 "Response.Write \"upper\"\nCase \"x\"\nResponse.Write \"lower\"\nEnd Select %>",
                 "aabcclower"},
        PageCase{"ForStepAndCounterAfterLoop",
                 "<% For i = 10 To 1 Step -3 : Response.Write i & \" \" : Next : Response.Write i\n"
                 "For j = 1 To 2 Step 0.5 : Response.Write \"|\" & j : Next\nFor k = 5 To 1 : Response.Write "
                 "\"never\" : Next %>",
                 "10 7 4 1 -2|1|1.5|2"},
        PageCase{"ExitForAndDo",
                 "<% For i = 1 To 10 : If i = 3 Then Exit For\nNext\nResponse.Write i\nDo\nj = j + 1\n"
                 "If j = 4 Then Exit Do\nLoop\nResponse.Write j %>",
                 "34"},
        PageCase{"DoLoopForms",
                 "<% i = 0 : Do While i < 3 : i = i + 1 : Loop : Response.Write i\ni = 0 : Do Until i = 2 : "
                 "i = i + 1 : Loop : Response.Write i\ni = 10 : Do : i = i + 1 : Loop While i < 5 : "
                 "Response.Write i\n"
                 "i = 0 : Do : i = i + 1 : Loop Until i >= 4 : Response.Write i\ni = 0\nWhile i < 6\ni = i + "
                 "2\nWend\n"
                 "Response.Write i %>",
                 "321146"},
        PageCase{"ForEachOverArrayCopiesElements",
                 "<% a = Array(1, 2, 3)\nFor Each v In a : v = v * 10 : s = s & v & \",\" : Next\n"
                 "Response.Write s & a(0) %>",
                 "10,20,30,1"},
        PageCase{
            "ArraysDimReDimPreserveErase",
            "<% Dim a(2), b()\na(0) = \"x\" : a(2) = \"z\"\nResponse.Write UBound(a) & a(0) & a(1) & a(2)\n"
            "ReDim b(1) : b(1) = 5 : ReDim Preserve b(3) : Response.Write \"|\" & UBound(b) & b(1)\n"
            "ReDim b(0) : Response.Write \"|\" & IsEmpty(b(0))\nErase a : Response.Write \"|\" & "
            "IsEmpty(a(0)) & UBound(a) %>",
            "2xz|35|True|True2"},
        PageCase{"ArrayAssignmentCopies",
                 "<% a = Array(1, 2) : b = a : b(0) = 9 : Response.Write a(0) & b(0) & LBound(a) & "
                 "UBound(Array()) %>",
                 "190-1"},
        PageCase{"ConstAndOptionExplicit",
                 "<% Option Explicit\nConst Answer = 42, Name = \"q\"\nDim x\nx = Answer\nResponse.Write x & "
                 "Name %>",
                 "42q"},
        PageCase{"CommentsRemAndContinuation",
                 "<% ' a comment\nRem another\nx = 1 + _\n    2 ' trailing\nResponse.Write x : Rem done %>",
                 "3"},
        PageCase{
            "WithBlock",
            "<% Set d = CreateObject(\"Scripting.Dictionary\")\nWith d\n.Add \"a\", 1\n.Item(\"b\") = 2\n"
            "Response.Write .Count & .Item(\"a\")\nEnd With %>",
            "21"},
        PageCase{"CaseInsensitiveNames", "<% MyVar = 3 : RESPONSE.WRITE myvar : response.write MYVAR * 2 %>",
                 "36"}),
    name);

// Inc x and Call Inc(x) change x, while IncVal x, Inc(x) and Inc (x) do not. A single argument in
// parentheses is passed as a value, so the trace is 2, 2, 3, 3, 3. A Dim anywhere in a procedure
// makes the name local for the whole body. A variable first assigned inside a Sub is local to it,
// so the global y stays empty. In Show (1 + 1) * 3, 4 the parentheses belong to the first
// argument, giving 6-4.
INSTANTIATE_TEST_SUITE_P(
    Procedures, VBScriptOutput,
    ::testing::Values(
        PageCase{"ByRefIsTheDefault",
                 "<% Sub Inc(n)\nn = n + 1\nEnd Sub\nSub IncVal(ByVal n)\nn = n + 1\nEnd Sub\nx = 1\n"
                 "Inc x : Response.Write x\nIncVal x : Response.Write x\nCall Inc(x) : Response.Write x\n"
                 "Inc(x) : Response.Write x\nInc (x) : Response.Write x %>",
                 "22333"},
        PageCase{
            "ArrayElementsGoByReference",
            "<% Sub Inc(n)\nn = n + 1\nEnd Sub\nSub IncVal(ByVal n)\nn = n + 1\nEnd Sub\na = Array(1, 5)\n"
            "Inc a(1) : IncVal a(0) : Response.Write a(0) & a(1) %>",
            "16"},
        PageCase{"FunctionsAndRecursion",
                 "<% Function Fact(n)\nIf n <= 1 Then\nFact = 1\nElse\nFact = n * Fact(n - 1)\nEnd If\n"
                 "End Function\nResponse.Write Fact(10) & \" \" & TypeName(Fact(1)) %>",
                 "3628800 Integer"},
        PageCase{"ProceduresAreKnownBeforeTheirDeclaration",
                 "<%= Later() %><% Function Later()\nLater = \"early\"\nEnd Function %>", "early"},
        PageCase{"ExitSubAndFunction",
                 "<% Function F(x)\nF = \"a\"\nIf x Then Exit Function\nF = \"b\"\nEnd Function\n"
                 "Sub S()\nResponse.Write \"1\"\nExit Sub\nResponse.Write \"2\"\nEnd Sub\n"
                 "S\nResponse.Write F(True) & F(False) %>",
                 "1ab"},
        PageCase{"LocalsShadowGlobals",
                 "<% x = \"global\"\nSub S()\nDim x\nx = \"local\"\ny = \"implicit\"\nEnd Sub\nS\n"
                 "Response.Write x & \"|\" & y %>",
                 "global|"},
        PageCase{"DeclarationsHoldForTheWholeProcedure",
                 "<% Option Explicit\nDim x\nx = \"global\"\nSub S()\nx = \"local\"\nDim x\nEnd Sub\nS\n"
                 "Response.Write x & \"|\" & IsEmpty(later)\nDim later %>",
                 "global|True"},
        PageCase{"ParenthesizedFirstArgument",
                 "<% Sub Show(a, b)\nResponse.Write a & \"-\" & b\nEnd Sub\nShow (1 + 1) * 3, 4 %>", "6-4"}),
    name);

// Division by zero sets Err.Number 11 and a failed CInt sets 13. Err.Clear, On Error GoTo 0 and a
// second On Error Resume Next each reset Err.Number to 0. An error inside a Sub with no handler of
// its own leaves the rest of that Sub unrun, and the caller resumes with Err.Number 11. Dictionary
// errors give 457 for a duplicate key and 438 for an unknown member.
INSTANTIATE_TEST_SUITE_P(
    Errors, VBScriptOutput,
    ::testing::Values(
        PageCase{"OnErrorResumeNextFillsErr",
                 "<% On Error Resume Next\nx = 1 / 0\nResponse.Write Err.Number & \" \" & Err.Description\n"
                 "Err.Clear\nResponse.Write \"|\" & Err.Number\nx = CInt(\"abc\")\nResponse.Write \"|\" & "
                 "Err.Number\n"
                 "On Error GoTo 0\nResponse.Write \"|\" & Err.Number %>",
                 "11 Division by zero|0|13|0"},
        PageCase{"ErrRaise",
                 "<% On Error Resume Next\nErr.Raise 1000, \"mine\", \"custom text\"\n"
                 "Response.Write Err.Number & \"|\" & Err.Source & \"|\" & Err.Description\n"
                 "Err.Raise 9\nResponse.Write \"|\" & Err.Description %>",
                 "1000|mine|custom text|Subscript out of range"},
        PageCase{"OnErrorResumeNextClearsErr",
                 "<% On Error Resume Next\nx = 1 / 0\nOn Error Resume Next\nResponse.Write Err.Number %>",
                 "0"},
        PageCase{
            "ErrorInCalleeIsHandledByCaller",
            "<% Sub Fails()\nx = 1 / 0\nResponse.Write \"not here\"\nEnd Sub\nOn Error Resume Next\nFails\n"
            "Response.Write \"after \" & Err.Number %>",
            "after 11"},
        PageCase{"ObjectErrorNumberAndText",
                 "<% On Error Resume Next\nSet d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"k\", 1\n"
                 "d.Add \"k\", 2\nResponse.Write Err.Number & \"|\" & Err.Description & \"|\"\nErr.Clear\n"
                 "d.NoSuchThing\nResponse.Write Err.Number %>",
                 "457|This key is already associated with an element of this collection|438"}),
    name);

// InStr(4, "abcabc", "c") is 6 because the search starts at position 4, and InStrRev finds the
// last "b" at 5. StrComp("a", "B") is 1 in binary compare, and a text compare of "a" with "A" is
// 0. Split("") has UBound -1, and a count of 2 leaves "b,c" whole. CInt(2.5) = 2 and CInt(3.5) =
// 4. Int(-1.5) = -2 rounds down, while Fix(-1.5) = -1 truncates. The format texts expect ","
// grouping, "$" currency, negative currency in parentheses and month/day/year dates. Rnd -1
// followed by Randomize 7 gives the same next value each time.
INSTANTIATE_TEST_SUITE_P(
    Builtins, VBScriptOutput,
    ::testing::Values(
        PageCase{"StringFunctions",
                 "<%= Len(\"abc\") %> <%= Left(\"abcdef\", 2) %> <%= Right(\"abcdef\", 2) %> <%= "
                 "Mid(\"abcdef\", 2, 3) %> "
                 "<%= Mid(\"abc\", 2) %> <%= InStr(\"abcabc\", \"c\") %> <%= InStr(4, \"abcabc\", \"c\") %> "
                 "<%= InStr(1, \"ABC\", \"b\", 1) %> <%= InStrRev(\"abcabc\", \"b\") %> <%= UCase(\"aB\") "
                 "%><%= LCase(\"Ab\") %> "
                 "[<%= Trim(\"  x \") %>][<%= LTrim(\" x \") %>][<%= RTrim(\" x \") %>] [<%= Space(2) %>] "
                 "<%= String(3, \"z\") %> "
                 "<%= StrReverse(\"abc\") %> <%= StrComp(\"a\", \"B\") %> <%= StrComp(\"a\", \"A\", 1) %> "
                 "<%= Asc(\"A\") %> <%= Chr(66) %> <%= ChrW(8364) %> <%= AscW(\"\xE2\x82\xAC\") %>",
                 "3 ab ef bcd bc 3 6 2 5 ABab [x][x ][ x] [  ] zzz cba 1 0 65 B \xE2\x82\xAC 8364"},
        PageCase{"ReplaceSplitJoinFilter",
                 "<%= Replace(\"a-b-c\", \"-\", \"+\") %> <%= Replace(\"aXbxc\", \"x\", \"\", 1, -1, 1) %> "
                 "<%= Replace(\"abcabc\", \"b\", \"B\", 3) %> <%= Join(Split(\"a,b,c\", \",\"), \"|\") %> "
                 "<%= UBound(Split(\"\")) %> <%= UBound(Split(\"a b\")) %> <%= Join(Split(\"a,b,c\", \",\", "
                 "2), \"|\") %> "
                 "<%= Join(Filter(Array(\"apple\", \"berry\", \"grape\"), \"ap\"), \",\") %> "
                 "<%= Join(Filter(Array(\"apple\", \"berry\"), \"ap\", False)) %>",
                 "a+b+c abc caBc a|b|c -1 1 a|b,c apple,grape berry"},
        PageCase{"Conversions",
                 "<%= CInt(\"12\") + 1 %> <%= CInt(2.5) %> <%= CInt(3.5) %> <%= CLng(\"-7\") %> <%= "
                 "CDbl(\"1.25\") %> "
                 "<%= CBool(\"true\") %> <%= CBool(0) %> <%= CStr(12) & \"x\" %> <%= CByte(255) %> "
                 "<%= TypeName(CSng(1)) %> <%= CDate(\"2026-01-02\") %> <%= Hex(255) %> <%= Hex(-1) %> <%= "
                 "Oct(8) %>",
                 "13 2 4 -7 1.25 True False 12x 255 Single 1/2/2026 FF FFFF 10"},
        PageCase{"Rounding",
                 "<%= Round(2.5) %> <%= Round(3.5) %> <%= Round(-2.5) %> <%= Round(2.675, 2) %> <%= "
                 "Round(1.2345, 3) %> "
                 "<%= Int(-1.5) %> <%= Fix(-1.5) %> <%= Int(1.9) %>",
                 "2 4 -2 2.68 1.234 -2 -1 1"},
        PageCase{
            "Checks",
            "<%= IsNumeric(\"1.5\") %> <%= IsNumeric(\"x\") %> <%= IsNumeric(Empty) %> <%= "
            "IsEmpty(undefinedName) %> "
            "<%= IsNull(Null) %> <%= IsArray(Array()) %> <%= IsDate(\"2026-12-17\") %> <%= IsDate(\"soon\") "
            "%> "
            "<%= TypeName(1) %> <%= TypeName(100000) %> <%= TypeName(\"s\") %> <%= TypeName(Empty) %> "
            "<%= TypeName(Null) %> <%= TypeName(True) %> <%= TypeName(Array()) %> <%= TypeName(Nothing) %> "
            "<%= VarType(1) %> <%= VarType(\"s\") %> <%= VarType(Array()) %>",
            "True False True True True True True False Integer Long String Empty Null Boolean Variant() "
            "Nothing 2 8 8204"},
        PageCase{"Maths",
                 "<%= Abs(-3) %> <%= Sgn(-2) %> <%= Sqr(16) %> <%= Round(Sin(0) + Cos(0), 3) %> <%= "
                 "Round(Atn(1) * 4, 5) %> "
                 "<%= Round(Exp(1), 3) %> <%= Log(1) %> <%= Round(Tan(0), 1) %>",
                 "3 -1 4 1 3.14159 2.718 0 0"},
        PageCase{"RndIsRepeatableAfterNegativeSeed",
                 "<% Rnd -1 : Randomize 7 : a = Rnd : Rnd -1 : Randomize 7 : b = Rnd %><%= a = b %> <%= a >= "
                 "0 And a < 1 %>",
                 "True True"},
        PageCase{
            "Formatting",
            "<%= FormatNumber(1234567.891) %> <%= FormatNumber(0.5, 0) %> <%= FormatNumber(-1.5, 1) %> "
            "<%= FormatNumber(0.25, 2, 0) %> <%= FormatCurrency(1234.5) %> <%= FormatCurrency(-3) %> "
            "<%= FormatPercent(0.1234) %> <%= FormatDateTime(#12/17/2026 19:05:00#, 2) %> "
            "<%= FormatDateTime(#12/17/2026 19:05:00#, 4) %> <%= FormatDateTime(#12/17/2026#, 1) %> "
            "<%= MonthName(2) %> <%= WeekdayName(1, True) %>",
            "1,234,567.89 1 -1.5 .25 $1,234.50 ($3.00) 12.34% 12/17/2026 19:05 Thursday, December 17, 2026 "
            "February Sun"},
        PageCase{"Constants",
                 "<%= Len(vbCrLf) %><%= vbTab = Chr(9) %><%= vbTextCompare %><%= vbObjectError %>",
                 "2True1-2147221504"}),
    name);

// Class_Initialize sets 10 and Add 5 makes 15, so Twice gives 30; Property Let stores v * 2, so
// assigning 4 reads back 8. Class_Terminate runs when the last of two references is released, and
// at the page end after the literal "page ", and its writes still reach the body. Dictionary keys
// keep insertion order, and renaming "a" to "z" keeps its place. Exists is case-sensitive until
// CompareMode = 1. The keys 1 and "1" stay distinct.
INSTANTIATE_TEST_SUITE_P(
    ClassesAndDictionary, VBScriptOutput,
    ::testing::Values(
        PageCase{
            "ClassMembersAndProperties",
            "<% Class Counter\nPrivate count_\nPublic Label\nSub Class_Initialize()\ncount_ = 10\nEnd Sub\n"
            "Public Sub Add(n)\ncount_ = count_ + n\nEnd Sub\nPublic Property Get Count()\nCount = count_\n"
            "End Property\nPublic Property Let Count(v)\ncount_ = v * 2\nEnd Property\nFunction Twice()\n"
            "Twice = Me.Count * 2\nEnd Function\nEnd Class\nSet c = New Counter\nc.Add 5\nc.Label = \"L\"\n"
            "Response.Write c.Count & c.Label & c.Twice()\nc.Count = 4\nResponse.Write \"|\" & c.Count & "
            "TypeName(c) %>",
            "15L30|8Counter"},
        PageCase{
            "ClassTerminateRunsWhenLastReferenceGoes",
            "<% Class T\nSub Class_Terminate()\nResponse.Write \"bye \"\nEnd Sub\nEnd Class\nSet a = New T\n"
            "Set b = a\nSet a = Nothing\nResponse.Write \"one \"\nSet b = Nothing\nResponse.Write \"two\" %>",
            "one bye two"},
        PageCase{"ClassTerminateAtThePageEndCanWrite",
                 "<% Class T\nSub Class_Terminate()\nResponse.Write \"end\"\nEnd Sub\nEnd Class\nSet t = New "
                 "T %>page ",
                 "page end"},
        PageCase{"PrivateMembersAreHidden",
                 "<% Class P\nPrivate Sub Hidden()\nEnd Sub\nEnd Class\nSet p = New P\nOn Error Resume "
                 "Next\np.Hidden\n"
                 "Response.Write Err.Number %>",
                 "438"},
        PageCase{
            "DefaultMemberAndObjectsInDictionary",
            "<% Class Box\nPublic Default Property Get Value()\nValue = \"boxed\"\nEnd Property\nEnd Class\n"
            "Set d = CreateObject(\"Scripting.Dictionary\")\nSet d(\"b\") = New Box\nResponse.Write "
            "d(\"b\").Value & \" \" & d(\"b\") %>",
            "boxed boxed"},
        PageCase{"DictionaryMembers",
                 "<% Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add \"b\", 2 : d.Add \"a\", 1 : "
                 "d(\"c\") = 3\n"
                 "Response.Write d.Count & d.Exists(\"a\") & d.Exists(\"A\") & d.Item(\"b\")\n"
                 "Response.Write \"|\" & Join(d.Keys, \",\") & \"|\" & Join(d.Items, \",\")\n"
                 "d.Key(\"a\") = \"z\" : d.Remove \"b\"\nFor Each k In d : Response.Write \"|\" & k & \"=\" "
                 "& d(k) : Next\n"
                 "d.RemoveAll : Response.Write \"|\" & d.Count\nd.CompareMode = 1 : d.Add \"K\", 0 : "
                 "Response.Write d.Exists(\"k\") %>",
                 "3TrueFalse2|b,a,c|2,1,3|z=1|c=3|0True"},
        PageCase{"ServerCreateObjectGivesTheDictionary",
                 "<% Set d = Server.CreateObject(\"Scripting.Dictionary\") : d(\"a\") = 1 : Response.Write "
                 "TypeName(d) & d.Count %>",
                 "Dictionary1"},
        PageCase{
            "DictionaryKeysKeepTheirType",
            "<% Set d = CreateObject(\"Scripting.Dictionary\")\nd.Add 1, \"number\" : d.Add \"1\", \"text\"\n"
            "Response.Write d.Count & d(1) & d(\"1\") %>",
            "2numbertext"}),
    name);

// For a(2, 3) the expected text "23,10,22302" is a(2,3)=23 and a(1,0)=10, then UBound(a)=2,
// UBound(a,1)=2, UBound(a,2)=3, LBound(a,2)=0 and UBound(a,1.4)=2, the dimension argument rounded
// to 1. For Each visits the first subscript fastest. ReDim Preserve may change only the last
// bound, down to -1 for an empty last dimension. Erase keeps a Dim array's shape but leaves a
// ReDim array with UBound -1. Assignment and Dictionary.Add copy the array, so changing the source
// later does not show. In "9991", 9, 9 and 9 are the three caught errors and 1 is the unchanged
// first bound.
INSTANTIATE_TEST_SUITE_P(
    Arrays, VBScriptOutput,
    ::testing::Values(
        PageCase{
            "TwoDimensionsReadAssignAndBounds",
            "<% Dim a(2, 3)\nFor i = 0 To 2 : For j = 0 To 3 : a(i, j) = i * 10 + j : Next : Next\n"
            "Response.Write a(2, 3) & \",\" & a(1, 0) & \",\" & UBound(a) & UBound(a, 1) & UBound(a, 2) & "
            "LBound(a, 2) & UBound(a, 1.4) %>",
            "23,10,22302"},
        PageCase{"ForEachVisitsTheFirstSubscriptFastest",
                 "<% Dim a(1, 2)\nFor i = 0 To 1 : For j = 0 To 2 : a(i, j) = i & j : Next : Next\n"
                 "For Each v In a : Response.Write v & \" \" : Next %>",
                 "00 10 01 11 02 12 "},
        PageCase{"ReDimPreserveChangesTheLastDimension",
                 "<% ReDim a(1, 1) : a(1, 1) = \"x\" : a(0, 1) = \"y\" : a(1, 0) = \"w\"\n"
                 "ReDim Preserve a(1, 3) : a(1, 3) = \"z\"\n"
                 "Response.Write a(1, 1) & a(0, 1) & a(1, 3) & IsEmpty(a(0, 2)) & UBound(a, 2)\n"
                 "ReDim Preserve a(1, 0) : Response.Write \"|\" & a(1, 0) & UBound(a, 2) & IsEmpty(a(0, 0))\n"
                 "ReDim a(2, 2, 2) : Response.Write \"|\" & UBound(a, 3) & IsEmpty(a(1, 1, 1))\n"
                 "ReDim Preserve a(2, 2, -1) : Response.Write \"|\" & UBound(a, 3) %>",
                 "xyzTrue3|w0True|2True|-1"},
        PageCase{"TypeFunctionsOnTwoDimensions",
                 "<% Dim a(1, 1)\nResponse.Write IsArray(a) & VarType(a) & TypeName(a) %>",
                 "True8204Variant()"},
        PageCase{"EraseKeepsTheShapeOfAFixedArray",
                 "<% Dim a(1, 2) : a(1, 2) = 5 : Erase a : Response.Write IsEmpty(a(1, 2)) & UBound(a, 2)\n"
                 "ReDim b(3, 4) : Erase b : Response.Write \"|\" & UBound(b) %>",
                 "True2|-1"},
        PageCase{
            "ArraysInsideArrays",
            "<% Dim a(1) : a(1) = Array(1, 2, 3) : Response.Write a(1)(2)\n"
            "Dim g(1, 1) : g(0, 1) = Array(\"p\", \"q\") : Response.Write g(0, 1)(1) & UBound(g(0, 1)) %>",
            "3q1"},
        PageCase{"AssignmentCopiesEveryDimension",
                 "<% Dim a(1, 1) : a(0, 0) = 1 : b = a : b(0, 0) = 2 : Response.Write a(0, 0) & b(0, 0) & "
                 "UBound(b, 2) %>",
                 "121"},
        PageCase{"ElementOfTwoDimensionsGoesByReference",
                 "<% Sub Inc(n)\nn = n + 1\nEnd Sub\nDim a(1, 1) : a(1, 0) = 4 : Inc a(1, 0) : "
                 "Response.Write a(1, 0) %>",
                 "5"},
        PageCase{"ClassFieldOfTwoDimensions",
                 "<% Class Holder\nPublic Grid(1, 1)\nEnd Class\nSet h = New Holder : h.Grid(1, 1) = 3\n"
                 "Response.Write h.Grid(1, 1) & UBound(h.Grid, 2) %>",
                 "31"},
        PageCase{"DictionaryHoldsATwoDimensionalArray",
                 "<% Set d = CreateObject(\"Scripting.Dictionary\")\nDim a(1, 2) : a(1, 2) = \"far\"\n"
                 "d.Add \"grid\", a : a(1, 2) = \"near\"\nb = d(\"grid\")\n"
                 "Response.Write UBound(b, 1) & UBound(b, 2) & b(1, 2) & VarType(d.Item(\"grid\")) & "
                 "d(\"grid\")(1, 2) %>",
                 "12far8204far"},
        PageCase{"SubscriptErrorsAreCaught",
                 "<% On Error Resume Next\nReDim a(1, 1)\nx = a(1) : Response.Write Err.Number : Err.Clear\n"
                 "x = UBound(a, 3) : Response.Write Err.Number : Err.Clear\n"
                 "ReDim Preserve a(2, 1) : Response.Write Err.Number & UBound(a, 1) %>",
                 "9991"}),
    name);

// The test checks line against PageError::line(), and each string in inMessage must appear
// somewhere in what().
struct FailureCase {
    const char* name;
    std::string page;
    int line;
    std::vector<std::string> inMessage;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class VBScriptFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(VBScriptFailure, PageStopsWithLineAndDescription)
{
    // runText must throw PageError; any other exception escapes the catch and fails the test with
    // its own message.
    const FailureCase& c = GetParam();
    try {
        runText(c.page);
        ADD_FAILURE() << "the page ran";
    } catch (const PageError& e) {
        EXPECT_EQ(e.line(), c.line) << e.what();
        for (const std::string& text : c.inMessage)
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, VBScriptFailure,
    ::testing::Values(
        FailureCase{"SyntaxErrorNamesLineAndColumn",
                    "ok\n<% x = 1\nIf x Then\n%>",
                    4,
                    {"page.asp, line 4", "Expected 'End If'"}},
        FailureCase{"SyntaxErrorBeforeAnythingRuns",
                    "<% Response.Write \"x\"\ny = (1 + %>",
                    2,
                    {"column 10", "Expected expression"}},
        FailureCase{"MissingThen", "<%\nIf 1 Response.Write 1\n%>", 2, {"column 6", "Expected 'Then'"}},
        FailureCase{"UnterminatedString", "<%\nx = \"abc\n%>", 2, {"Unterminated string constant"}},
        FailureCase{"ParenthesesWithTwoArguments",
                    "<% Sub S(a, b)\nEnd Sub\nS(1, 2) %>",
                    3,
                    {"Cannot use parentheses when calling a Sub"}},
        FailureCase{"BlockWithoutEnd", "<% x = 1\n", 1, {"no closing %>"}},
        FailureCase{"DivisionByZero",
                    "<%\nx = 1\ny = x / 0\n%>",
                    3,
                    {"y = x / 0", "VBScript runtime error 11: Division by zero"}},
        FailureCase{"TypeMismatch", "<% x = \"a\" * 2 %>", 1, {"Type mismatch"}},
        FailureCase{"UndefinedVariableUnderOptionExplicit",
                    "<% Option Explicit\nDim a\nb = 1 %>",
                    3,
                    {"Variable is undefined: 'b'"}},
        FailureCase{"SubscriptOutOfRange", "<% Dim a(2)\na(3) = 1 %>", 2, {"Subscript out of range"}},
        FailureCase{"Overflow", "<% x = CInt(40000) %>", 1, {"Overflow"}},
        FailureCase{"ObjectRequired", "<% x = 5\nx.Foo %>", 2, {"Object required: 'x'"}},
        FailureCase{"ObjectVariableNotSet", "<% Set d = Nothing\nd.Foo %>", 2, {"Object variable not set"}},
        FailureCase{"NoSuchMember",
                    "<% Response.Flurb %>",
                    1,
                    {"Object doesn't support this property or method: 'Flurb'"}},
        FailureCase{"ErrorInsideProcedureNamesItsLine",
                    "<% Sub S()\nx = 1\nx = x / 0\nEnd Sub\nS %>",
                    3,
                    {"Division by zero"}},
        FailureCase{"OnErrorGoto0EndsHandling",
                    "<% On Error Resume Next\nx = 1 / 0\nOn Error GoTo 0\nx = 1 / 0 %>",
                    4,
                    {"Division by zero"}},
        FailureCase{
            "ErrRaiseUnhandled", "<% Err.Raise 5000, \"src\", \"my own failure\" %>", 1, {"my own failure"}},
        FailureCase{"WrongArgumentCount",
                    "<% Function F(a)\nEnd Function\nx = F(1, 2) %>",
                    3,
                    {"Wrong number of arguments"}},
        FailureCase{"IllegalAssignmentToConst", "<% Const C = 1\nC = 2 %>", 2, {"Illegal assignment"}},
        FailureCase{"DeepRecursion", "<% Sub R()\nR\nEnd Sub\nR %>", 2, {"Out of stack space"}},
        FailureCase{"ServerScriptInAnotherLanguage",
                    "x\n<script runat=\"server\" language=\"JScript\">var a;</script>",
                    2,
                    {"\"JScript\" cannot run"}},
        FailureCase{"OtherLanguage", "<%@ LANGUAGE=\"PerlScript\" %>", 1, {"\"PerlScript\""}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// ReDim of a(0, 0, ..., 0) with `dimensions` bounds.
std::string reDimOfDimensions(int dimensions)
{
    // For 3 dimensions this builds "<% ReDim a(0, 0, 0) : Response.Write UBound(a, 3) %>", so a
    // page with a valid count writes "0".
    std::string page = "<% ReDim a(0";
    for (int i = 1; i < dimensions; ++i)
        page += ", 0";
    return page + ") : Response.Write UBound(a, " + std::to_string(dimensions) + ") %>";
}

// Bound checks cover too few, too many, missing and negative subscripts. Preserve may not change
// an earlier bound or the number of dimensions, and dimension 0 or one past the last is refused.
// Sizes too large for memory must be reported as Out of memory even when the product of the bounds
// overflows, and even when one dimension is empty beside huge ones. 61 dimensions is one more than
// the 60 that SixtyDimensionsAreAllowed runs.
INSTANTIATE_TEST_SUITE_P(
    Arrays, VBScriptFailure,
    ::testing::Values(
        FailureCase{"TooFewSubscripts", "<% Dim a(1, 1)\nx = a(1) %>", 2, {"Subscript out of range: 'a'"}},
        FailureCase{"TooManySubscripts", "<% Dim a(1, 1)\na(0, 0, 0) = 1 %>", 2, {"Subscript out of range"}},
        FailureCase{
            "SecondSubscriptOutOfRange", "<% Dim a(1, 1)\nx = a(0, 2) %>", 2, {"Subscript out of range"}},
        FailureCase{"NegativeSubscript", "<% Dim a(1, 1)\na(-1, 0) = 1 %>", 2, {"Subscript out of range"}},
        FailureCase{"MissingSubscript", "<% Dim a(1, 1)\nx = a(0, ) %>", 2, {"Subscript out of range"}},
        FailureCase{"PreserveOnAnEarlierDimension",
                    "<% ReDim a(1, 1)\nReDim Preserve a(2, 1) %>",
                    2,
                    {"Subscript out of range"}},
        FailureCase{"PreserveChangingTheNumberOfDimensions",
                    "<% ReDim a(1, 1)\nReDim Preserve a(1) %>",
                    2,
                    {"Subscript out of range"}},
        FailureCase{"UBoundOfADimensionBeyondTheLast",
                    "<% Dim a(1, 1)\nx = UBound(a, 3) %>",
                    2,
                    {"Subscript out of range: 'UBound'"}},
        FailureCase{"LBoundOfDimensionZero",
                    "<% Dim a(1, 1)\nx = LBound(a, 0) %>",
                    2,
                    {"Subscript out of range: 'LBound'"}},
        FailureCase{"ArrayFunctionGivesOneDimension",
                    "<% x = UBound(Array(1, 2), 2) %>",
                    1,
                    {"Subscript out of range"}},
        FailureCase{"NegativeBoundInDim", "<% Dim a(1, -1) %>", 1, {"Subscript out of range"}},
        FailureCase{"FixedArrayCannotBeReDimmed",
                    "<% Dim a(1, 1)\nReDim a(2, 2) %>",
                    2,
                    {"This array is fixed or temporarily locked"}},
        FailureCase{"BoundsBeyondTheMemoryLimit", "<% ReDim a(100000, 100000) %>", 1, {"Out of memory"}},
        FailureCase{"BoundsWhoseProductOverflows",
                    "<% ReDim a(2147483647, 2147483647, 2147483647, 2147483647) %>",
                    1,
                    {"Out of memory"}},
        FailureCase{"EmptyDimensionBesideHugeOnes",
                    "<% ReDim a(-1, 2147483647, 2147483647) %>",
                    1,
                    {"Out of memory"}},
        FailureCase{"MoreThanSixtyDimensions", reDimOfDimensions(61), 1, {"Subscript out of range"}},
        FailureCase{"JoinOfTwoDimensions", "<% Dim a(1, 1)\nx = Join(a) %>", 2, {"Type mismatch"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(VBScriptArrays, SixtyDimensionsAreAllowed)
{
    // 60 bounds of 0 each are accepted, and the last one reads back as "0".
    EXPECT_EQ(runText(reDimOfDimensions(60)).body, "0");
}

TEST(VBScriptLimits, EndlessLoopStopsAtTheTimeLimit)
{
    ScriptLimits limits;
    // The message must name the limit in milliseconds, so this value appears in the text checked
    // below.
    limits.timeLimit = std::chrono::milliseconds(200);
    try {
        runText("<%\nDo\nLoop\n%>", {}, limits);
        ADD_FAILURE() << "the page ran";
    } catch (const PageError& e) {
        EXPECT_NE(std::string(e.what()).find("time limit of 200 ms"), std::string::npos) << e.what();
    }
}

TEST(VBScriptLimits, StringGrowthStopsAtTheMemoryLimit)
{
    ScriptLimits limits;
    limits.memoryBytes = 1 << 20;
    try {
        runText("<% s = \"x\"\nDo\ns = s & s\nLoop %>", {}, limits);
        ADD_FAILURE() << "the page ran";
    } catch (const PageError& e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_NE(std::string(e.what()).find("Out of memory"), std::string::npos) << e.what();
    }
}

TEST(VBScriptLimits, ValuesHeldStopAtTheMemoryLimit)
{
    ScriptLimits limits;
    limits.memoryBytes = 1 << 20;
    // Both pages keep every 1000-space string reachable, one in a Dictionary and one in an array
    // grown by ReDim Preserve and stored back in a class field. Only memory still held should
    // count toward the limit.
    const char* pages[] = {
        "<% Set d = CreateObject(\"Scripting.Dictionary\")\nDo\ni = i + 1\nd(i) = Space(1000)\nLoop %>",
        "<% Class Holder\nPublic Items\nEnd Class\nSet h = New Holder\nh.Items = Array()\nDo\n"
        "ReDim Preserve a(n)\na(n) = Space(1000)\nn = n + 1\nh.Items = a\nLoop %>",
    };
    for (const char* page : pages) {
        try {
            runText(page, {}, limits);
            ADD_FAILURE() << "the page ran: " << page;
        } catch (const PageError& e) {
            EXPECT_NE(std::string(e.what()).find("Out of memory"), std::string::npos) << e.what();
        }
    }
    // Many short-lived strings are no more than the one held at a time.
    EXPECT_EQ(runText("<% For i = 1 To 20000\ns = Space(1000)\nNext %><%= Len(s) %>", {}, limits).body,
              "1000");
}

TEST(VBScriptLanguage, DirectiveChoosesOverTheDefault)
{
    const TempFolder folder;
    PageRequest request;
    // A Language directive overrides the VBScript default, so this JScript expression gives "2".
    request.pageFile = folder.write("page.asp", "<%@ Language=JScript %><%= [1, 2].length %>");
    request.pageName = "page.asp";
    ScriptLimits limits;
    limits.defaultLanguage = ScriptLanguage::VBScript;
    // One Apartment serves all three runPage calls below; the request is reused with only its file
    // changed.
    const Apartment apartment;
    EXPECT_EQ(runPage(request, limits).body, "2");
    request.pageFile = folder.write("plain.asp", "<%= Len(\"ab\") %>");
    EXPECT_EQ(runPage(request, limits).body, "2");
    limits.defaultLanguage = ScriptLanguage::JScript;
    EXPECT_THROW(runPage(request, limits), PageError);  // JScript knows no Len
}

TEST(VBScriptLanguage, DefaultLanguageOption)
{
    const TempFolder folder;
    const std::string page = folder.write("page.asp", "<%= Len(\"abc\") & \"x\" %>").string();
    // Runs the pagehost program as a child process. With the option the VBScript page exits 0 and
    // writes "3x" to stdout. Without it the same page fails with exit code 1, and an unknown
    // language value gives exit code 2.
    const ProcessResult vbscript = runPagehost({"run", page, "--default-language", "vbscript"});
    EXPECT_EQ(vbscript.exitCode, 0) << vbscript.err;
    EXPECT_EQ(vbscript.out, "3x");
    const ProcessResult jscript = runPagehost({"run", page});
    EXPECT_EQ(jscript.exitCode, 1);
    EXPECT_EQ(runPagehost({"run", page, "--default-language", "perl"}).exitCode, 2);
}

}  // namespace
}  // namespace pagehost::testing
