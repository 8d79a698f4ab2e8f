// A recursive-descent parser over the page's tokens. Method calls without
// parentheses are told from calls with them as the language tells them: a
// statement "f (a), b" passes "(a)" as its first argument.
#include "vbscript/parser.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "vbscript/lexer.h"

namespace vbscript {

namespace {

// Linear search over reserved words stored in lower case, so callers must pass an already
// lower-cased key. "default" is not among them and so stays usable as a name.
bool isKeyword(std::u16string_view key)
{
    static const std::u16string_view words[] = {
        u"and",      u"byref",   u"byval",    u"call",    u"case",  u"class",    u"const",  u"dim",
        u"do",       u"each",    u"else",     u"elseif",  u"empty", u"end",      u"eqv",    u"erase",
        u"error",    u"exit",    u"explicit", u"false",   u"for",   u"function", u"get",    u"goto",
        u"if",       u"imp",     u"in",       u"is",      u"let",   u"loop",     u"me",     u"mod",
        u"new",      u"next",    u"not",      u"nothing", u"null",  u"on",       u"option", u"or",
        u"preserve", u"private", u"property", u"public",  u"redim", u"resume",   u"select", u"set",
        u"step",     u"sub",     u"then",     u"to",      u"true",  u"until",    u"wend",   u"while",
        u"with",     u"xor",
    };
    return std::find(std::begin(words), std::end(words), key) != std::end(words);
}

// A cursor over the token vector that builds one Program. declared_, singleLineDepth_, withDepth_
// and inClass_ carry context from an enclosing construct into nested parse calls; each is set on
// entry to that construct and undone after it.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    std::shared_ptr<Program> parse()
    {
        // The globals list receives page-level declarations. The top-level block has no ending
        // words, so it runs until the End token.
        program_ = std::make_shared<Program>();
        declared_ = &program_->globals;
        program_->body = parseBlock({});
        if (peek().kind != TokenKind::End)
            failHere("Expected statement");
        return program_;
    }

private:
    // ---- tokens ----
    const Token& peek(std::size_t ahead = 0) const { return t_[std::min(pos_ + ahead, t_.size() - 1)]; }
    // Returns the current token and advances, but never past the last one, so repeated reads at
    // the end are harmless.
    const Token& next() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }
    bool isWord(const Token& t, std::u16string_view key) const
    {
        return t.kind == TokenKind::Identifier && sameName(t.text, key);
    }
    bool atWord(std::u16string_view key, std::size_t ahead = 0) const { return isWord(peek(ahead), key); }
    bool atSymbol(std::u16string_view s) const
    {
        return peek().kind == TokenKind::Symbol && peek().text == s;
    }
    bool acceptWord(std::u16string_view key)
    {
        if (!atWord(key))
            return false;
        ++pos_;
        return true;
    }
    bool acceptSymbol(std::u16string_view s)
    {
        if (!atSymbol(s))
            return false;
        ++pos_;
        return true;
    }
    [[noreturn]] void failHere(const std::string& message) const
    {
        const Token& t = peek();
        throw SyntaxError(t.line, t.column, message);
    }
    void expectWord(std::u16string_view key, const char* shown)
    {
        if (!acceptWord(key))
            failHere(std::string("Expected '") + shown + "'");
    }
    void expectSymbol(std::u16string_view s)
    {
        if (!acceptSymbol(s))
            failHere("Expected '" + qvcom::utf16ToUtf8(s) + "'");
    }
    // Only an EndOfStatement with empty text counts here. The ':' separator carries the text ":"
    // and is rejected, so a single-line If keeps going past it.
    bool atLineEnd() const
    {
        return peek().kind == TokenKind::End ||
               (peek().kind == TokenKind::EndOfStatement && peek().text.empty());
    }
    // Inside a single-line If, an Else also ends a statement, so in "If a Then x = 1 Else x = 2"
    // the first assignment stops before Else.
    bool atStatementEnd() const
    {
        return peek().kind == TokenKind::EndOfStatement || peek().kind == TokenKind::End ||
               (singleLineDepth_ > 0 && atWord(u"else"));
    }
    void expectStatementEnd()
    {
        if (!atStatementEnd())
            failHere("Expected end of statement");
    }
    // Skips blank lines and runs of ':' between statements.
    void skipSeparators()
    {
        while (peek().kind == TokenKind::EndOfStatement)
            ++pos_;
    }
    // An identifier that names something (not a keyword).
    std::u16string expectName()
    {
        const Token& t = peek();
        if (t.kind != TokenKind::Identifier || isKeyword(lowerCase(t.text)))
            failHere("Expected identifier");
        ++pos_;
        return t.text;
    }

    template <class T>
    std::unique_ptr<T> at(const Token& t)
    {
        // Creates a node of type T stamped with t's line and column.
        auto node = std::make_unique<T>();
        node->line = t.line;
        node->column = t.column;
        return node;
    }

    // ---- blocks ----
    // Statements up to one that starts with one of the ending words (not consumed).
    Block parseBlock(std::initializer_list<std::u16string_view> endings)
    {
        // Nesting bounds recursion through nested blocks. A statement that returns nullptr, such
        // as a declaration or Option Explicit, adds nothing to the block. Every statement must be
        // followed by a statement end, and ending words are left unconsumed for the caller.
        const Nesting nesting(*this);
        Block block;
        for (;;) {
            skipSeparators();
            if (peek().kind == TokenKind::End)
                return block;
            for (auto ending : endings)
                if (atWord(ending))
                    return block;
            if (auto stmt = parseStatement())
                block.push_back(std::move(stmt));
            if (!atStatementEnd())
                failHere("Expected end of statement");
        }
    }

    void expectEnd(std::u16string_view key, const char* shown)
    {
        // Consumes "End" plus the construct's word; a missing End reports the pair, as in
        // "Expected 'End If'".
        if (!acceptWord(u"end"))
            failHere(std::string("Expected 'End ") + shown + "'");
        expectWord(key, shown);
    }

    // ---- statements ----
    std::unique_ptr<Stmt> statement(StmtKind kind, const Token& t)
    {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->line = t.line;
        s->column = t.column;
        return s;
    }

    std::unique_ptr<Stmt> parseStatement()
    {
        // Dispatches on the first token. Each keyword case consumes the keyword with the comma
        // expression (++pos_, ...) before its parser runs. Page text and <%= become WriteText and
        // WriteValue statements, and a leading "." starts a With member assignment or call.
        const Nesting nesting(*this);
        const Token& t = peek();
        if (t.kind == TokenKind::PageText) {
            ++pos_;
            auto s = statement(StmtKind::WriteText, t);
            s->text = t.pageText;
            return s;
        }
        if (t.kind == TokenKind::PageWrite) {
            ++pos_;
            auto s = statement(StmtKind::WriteValue, t);
            s->value = parseExpression();
            return s;
        }
        if (t.kind == TokenKind::Symbol && t.text == u".")
            return parseAssignmentOrCall(t, false);
        if (t.kind != TokenKind::Identifier)
            failHere("Expected statement");
        const std::u16string key = lowerCase(t.text);
        if (key == u"dim")
            return (++pos_, parseDim(t, StmtKind::Dim));
        if (key == u"redim")
            return (++pos_, parseReDim(t));
        if (key == u"const")
            return (++pos_, parseConst(t));
        if (key == u"public" || key == u"private") {
            ++pos_;
            // After Public or Private, a procedure keyword or Default makes a procedure
            // declaration with that visibility. Otherwise Const, or a variable list handled as
            // Dim, follows.
            if (atWord(u"sub") || atWord(u"function") || atWord(u"property") || atWord(u"default"))
                return parseProcedureDeclaration(key == u"public");
            if (acceptWord(u"const"))
                return parseConst(t);
            return parseDim(t, StmtKind::Dim);
        }
        if (key == u"set") {
            ++pos_;
            return parseAssignmentOrCall(t, true);
        }
        if (key == u"let") {
            ++pos_;
            return parseAssignmentOrCall(t, false);
        }
        if (key == u"if")
            return (++pos_, parseIf(t));
        if (key == u"select")
            return (++pos_, parseSelect(t));
        if (key == u"for")
            return (++pos_, parseFor(t));
        if (key == u"do")
            return (++pos_, parseDo(t));
        if (key == u"while")
            return (++pos_, parseWhile(t));
        if (key == u"exit")
            return (++pos_, parseExit(t));
        if (key == u"on")
            return (++pos_, parseOnError(t));
        if (key == u"with")
            return (++pos_, parseWith(t));
        if (key == u"call")
            return (++pos_, parseCall(t));
        // A Sub or Function without a modifier is public.
        if (key == u"sub" || key == u"function")
            return parseProcedureDeclaration(true);
        if (key == u"class")
            return (++pos_, parseClass(t));
        if (key == u"option") {
            ++pos_;
            expectWord(u"explicit", "Explicit");
            program_->optionExplicit = true;
            return nullptr;
        }
        // Erase takes exactly one name.
        if (key == u"erase") {
            ++pos_;
            auto s = statement(StmtKind::Erase, t);
            VarDecl v;
            v.name = expectName();
            v.key = lowerCase(v.name);
            s->vars.push_back(std::move(v));
            return s;
        }
        // No other reserved word can start a statement; every remaining identifier begins an
        // assignment or call.
        if (isKeyword(key))
            failHere("Expected statement");
        return parseAssignmentOrCall(t, false);
    }

    VarDecl parseVarDecl(bool boundsRequired)
    {
        // "a(2, 3)" stores its bound expressions and "a()" declares an array with none.
        // boundsRequired, used by ReDim, rejects both the empty list and a missing "(".
        VarDecl v;
        v.line = peek().line;
        v.name = expectName();
        v.key = lowerCase(v.name);
        if (acceptSymbol(u"(")) {
            v.isArray = true;
            if (!atSymbol(u")")) {
                do
                    v.bounds.push_back(parseExpression());
                while (acceptSymbol(u","));
            }
            expectSymbol(u")");
            if (boundsRequired && v.bounds.empty())
                failHere("Expected expression");
        } else if (boundsRequired) {
            failHere("Expected '('");
        }
        return v;
    }

    // Variables are known in their whole procedure (or page) from its start.
    void declared(const std::u16string& key)
    {
        // Appends to the current scope's list: globals at page level, the procedure's locals
        // inside one, and nothing inside a class body, where declared_ is null. Duplicates are not
        // filtered.
        if (declared_)
            declared_->push_back(key);
    }

    std::unique_ptr<Stmt> parseDim(const Token& t, StmtKind kind)
    {
        auto s = statement(kind, t);
        do {
            s->vars.push_back(parseVarDecl(false));
            declared(s->vars.back().key);
        } while (acceptSymbol(u","));
        return s;
    }

    std::unique_ptr<Stmt> parseReDim(const Token& t)
    {
        auto s = statement(StmtKind::ReDim, t);
        // Preserve may appear once, before the first name, and applies to the whole list.
        s->preserve = acceptWord(u"preserve");
        do {
            s->vars.push_back(parseVarDecl(true));
            declared(s->vars.back().key);
        } while (acceptSymbol(u","));
        return s;
    }

    std::unique_ptr<Stmt> parseConst(const Token& t)
    {
        // vars and constants are filled in step, so constants[i] is the value of vars[i]. The name
        // is declared before its value is parsed.
        auto s = statement(StmtKind::Const, t);
        do {
            VarDecl v;
            v.line = peek().line;
            v.name = expectName();
            v.key = lowerCase(v.name);
            expectSymbol(u"=");
            declared(v.key);
            s->vars.push_back(std::move(v));
            s->constants.push_back(parseExpression());
        } while (acceptSymbol(u","));
        return s;
    }

    // "a = b", "Set a = b", "a.b(1) = c", "f a, b", "f(a)", "obj.M x".
    std::unique_ptr<Stmt> parseAssignmentOrCall(const Token& t, bool isSet)
    {
        // The head is parsed as a statement head, which records in lastParen the token index of
        // its final "(" suffix. Index 0 can never be such a suffix, so 0 means none. An "=" right
        // after the head makes an assignment, so "=" at statement start is never a comparison.
        const std::size_t start = pos_;
        std::size_t lastParen = 0;
        ExprPtr target = parsePostfix(true, &lastParen, 0);
        if (acceptSymbol(u"=")) {
            auto s = statement(StmtKind::Assign, t);
            s->isSet = isSet;
            s->target = std::move(target);
            s->value = parseExpression();
            return s;
        }
        if (isSet)
            failHere("Expected '='");
        auto s = statement(StmtKind::Call, t);
        // Nothing follows the head. "f(x)" passes x wrapped in a Paren node, that is by value,
        // while "f(a, b)" is a syntax error reported at that "(".
        if (atStatementEnd()) {
            if (target->kind == ExprKind::Call && lastParen != 0) {
                if (target->args.size() > 1)
                    throw SyntaxError(t_[lastParen].line, t_[lastParen].column,
                                      "Cannot use parentheses when calling a Sub");
                // "f(x)" as a statement: the parentheses pass x by value.
                if (target->args.size() == 1 && target->args[0])
                    target->args[0] = wrapInParen(std::move(target->args[0]));
            }
            s->target = std::move(target);
            return s;
        }
        // Arguments without parentheses; a final "(...)" of the head starts the first one.
        if (target->kind == ExprKind::Call && lastParen != 0) {
            pos_ = start;
            target = parsePostfix(true, nullptr, lastParen);
        }
        // The head becomes the callee of a new Call node whose arguments run to the statement end
        // without parentheses.
        auto call = std::make_unique<Expr>();
        call->kind = ExprKind::Call;
        call->line = target->line;
        call->column = target->column;
        call->left = std::move(target);
        parseArguments(call->args, false);
        s->target = std::move(call);
        return s;
    }

    ExprPtr wrapInParen(ExprPtr e)
    {
        // An argument already in parentheses is returned as is, so "f((x))" gets no second Paren.
        if (e->kind == ExprKind::Paren)
            return e;
        auto p = std::make_unique<Expr>();
        p->kind = ExprKind::Paren;
        p->line = e->line;
        p->column = e->column;
        p->left = std::move(e);
        return p;
    }

    std::unique_ptr<Stmt> parseCall(const Token& t)
    {
        // After Call, the arguments come from the head's own "(...)" suffix and are kept as
        // written, with no Paren wrapping.
        auto s = statement(StmtKind::Call, t);
        s->target = parsePostfix(true, nullptr, 0);
        return s;
    }

    std::unique_ptr<Stmt> parseIf(const Token& t)
    {
        auto s = statement(StmtKind::If, t);
        Branch first;
        first.condition = parseExpression();
        expectWord(u"then", "Then");
        // A line end right after Then selects the block form with ElseIf, Else and End If;
        // anything else is the single-line form.
        if (atLineEnd()) {
            first.body = parseBlock({u"elseif", u"else", u"end"});
            s->branches.push_back(std::move(first));
            for (;;) {
                if (acceptWord(u"elseif")) {
                    Branch b;
                    b.condition = parseExpression();
                    expectWord(u"then", "Then");
                    b.body = parseBlock({u"elseif", u"else", u"end"});
                    s->branches.push_back(std::move(b));
                } else if (acceptWord(u"else")) {
                    s->hasElse = true;
                    s->body = parseBlock({u"end"});
                    break;
                } else {
                    break;
                }
            }
            expectEnd(u"if", "If");
            return s;
        }
        // Single-line form: statements up to the end of the line, Else splits them.
        ++singleLineDepth_;
        first.body = parseLineStatements();
        s->branches.push_back(std::move(first));
        if (acceptWord(u"else")) {
            s->hasElse = true;
            s->body = parseLineStatements();
        }
        --singleLineDepth_;
        // After the decrement, an Else may still follow only when an enclosing single-line If
        // remains to take it.
        if (!atLineEnd() && !(singleLineDepth_ > 0 && atWord(u"else")))
            failHere("Expected end of statement");
        return s;
    }

    // Statements joined by ':'. A ':' directly before the line end or Else ends the list, and so
    // does any other token that is not ':'.
    Block parseLineStatements()
    {
        Block block;
        for (;;) {
            if (auto stmt = parseStatement())
                block.push_back(std::move(stmt));
            if (peek().kind == TokenKind::EndOfStatement && peek().text == u":") {
                ++pos_;
                if (atLineEnd() || atWord(u"else"))
                    break;
                continue;
            }
            break;
        }
        return block;
    }

    std::unique_ptr<Stmt> parseSelect(const Token& t)
    {
        auto s = statement(StmtKind::Select, t);
        // The test expression must end its line. Each Case lists comma-separated values and runs
        // to the next Case or End. Case Else must be last, since after its body only End Select is
        // accepted.
        expectWord(u"case", "Case");
        s->value = parseExpression();
        expectStatementEnd();
        skipSeparators();
        while (acceptWord(u"case")) {
            if (acceptWord(u"else")) {
                s->hasElse = true;
                s->body = parseBlock({u"end"});
                break;
            }
            Branch b;
            do
                b.values.push_back(parseExpression());
            while (acceptSymbol(u","));
            b.body = parseBlock({u"case", u"end"});
            s->branches.push_back(std::move(b));
        }
        expectEnd(u"select", "Select");
        return s;
    }

    ExprPtr nameExpr(const Token& t, std::u16string name)
    {
        // A Name node with the name as written and its lower-case key.
        auto e = at<Expr>(t);
        e->kind = ExprKind::Name;
        e->key = lowerCase(name);
        e->name = std::move(name);
        return e;
    }

    std::unique_ptr<Stmt> parseFor(const Token& t)
    {
        // For Each var In expr ... Next. An optional name after Next is read as an identifier and
        // discarded.
        if (acceptWord(u"each")) {
            auto s = statement(StmtKind::ForEach, t);
            const Token& v = peek();
            s->target = nameExpr(v, expectName());
            expectWord(u"in", "In");
            s->value = parseExpression();
            s->body = parseBlock({u"next"});
            expectWord(u"next", "Next");
            if (!atStatementEnd())
                expectName();
            return s;
        }
        // Counted loop; step stays null when Step is absent.
        auto s = statement(StmtKind::For, t);
        const Token& v = peek();
        s->target = nameExpr(v, expectName());
        expectSymbol(u"=");
        s->value = parseExpression();
        expectWord(u"to", "To");
        s->limit = parseExpression();
        if (acceptWord(u"step"))
            s->step = parseExpression();
        s->body = parseBlock({u"next"});
        expectWord(u"next", "Next");
        if (!atStatementEnd())
            expectName();
        return s;
    }

    std::unique_ptr<Stmt> parseDo(const Token& t)
    {
        auto s = statement(StmtKind::Do, t);
        // The condition may sit after Do or after Loop, but not both. conditionFirst is cleared
        // only for the Loop form, until tells Until from While, and with neither, value stays
        // null.
        if (atWord(u"while") || atWord(u"until")) {
            s->until = atWord(u"until");
            ++pos_;
            s->value = parseExpression();
        }
        s->body = parseBlock({u"loop"});
        expectWord(u"loop", "Loop");
        if (atWord(u"while") || atWord(u"until")) {
            if (s->value)
                failHere("Expected end of statement");
            s->until = atWord(u"until");
            ++pos_;
            s->conditionFirst = false;
            s->value = parseExpression();
        }
        return s;
    }

    std::unique_ptr<Stmt> parseWhile(const Token& t)
    {
        // While ... Wend becomes a Do node with its condition at the top.
        auto s = statement(StmtKind::Do, t);
        s->value = parseExpression();
        s->body = parseBlock({u"wend"});
        expectWord(u"wend", "Wend");
        return s;
    }

    std::unique_ptr<Stmt> parseExit(const Token& t)
    {
        auto s = statement(StmtKind::Exit, t);
        // The word after Exit chooses what to leave; only For, Do, Sub, Function and Property are
        // accepted.
        if (acceptWord(u"for"))
            s->exitKind = ExitKind::For;
        else if (acceptWord(u"do"))
            s->exitKind = ExitKind::Do;
        else if (acceptWord(u"sub"))
            s->exitKind = ExitKind::Sub;
        else if (acceptWord(u"function"))
            s->exitKind = ExitKind::Function;
        else if (acceptWord(u"property"))
            s->exitKind = ExitKind::Property;
        else
            failHere("Invalid 'exit' statement");
        return s;
    }

    std::unique_ptr<Stmt> parseOnError(const Token& t)
    {
        // Only "On Error Resume Next" and "On Error GoTo 0" are accepted, and the 0 must be a
        // literal token holding an Integer zero.
        expectWord(u"error", "Error");
        if (acceptWord(u"resume")) {
            expectWord(u"next", "Next");
            return statement(StmtKind::OnErrorResumeNext, t);
        }
        expectWord(u"goto", "GoTo");
        const Token& zero = peek();
        if (zero.kind != TokenKind::Literal || zero.value.type() != VT_I2 || zero.value.raw().iVal != 0)
            failHere("Expected '0'");
        ++pos_;
        return statement(StmtKind::OnErrorGoto0, t);
    }

    std::unique_ptr<Stmt> parseWith(const Token& t)
    {
        auto s = statement(StmtKind::With, t);
        s->target = parseExpression();
        // withDepth_ counts nested With blocks, so ".name" is accepted in expressions anywhere
        // inside any of them.
        ++withDepth_;
        s->body = parseBlock({u"end"});
        --withDepth_;
        expectEnd(u"with", "With");
        return s;
    }

    std::vector<Param> parseParameters()
    {
        std::vector<Param> params;
        // No "(" or an empty "()" gives no parameters. ByRef is accepted but leaves byVal as
        // constructed, and "a()" marks an array parameter. A repeated name is rejected by
        // comparing it with each earlier one.
        if (!acceptSymbol(u"("))
            return params;
        if (acceptSymbol(u")"))
            return params;
        do {
            Param p;
            if (acceptWord(u"byval"))
                p.byVal = true;
            else
                acceptWord(u"byref");
            p.name = expectName();
            p.key = lowerCase(p.name);
            if (acceptSymbol(u"(")) {
                expectSymbol(u")");
                p.isArray = true;
            }
            for (const Param& other : params)
                if (other.key == p.key)
                    failHere("Name redefined");
            params.push_back(std::move(p));
        } while (acceptSymbol(u","));
        expectSymbol(u")");
        return params;
    }

    // Sub, Function or Property after an optional Public/Private (already read).
    std::shared_ptr<Procedure> parseProcedure(bool isPublic)
    {
        auto proc = std::make_shared<Procedure>();
        proc->isPublic = isPublic;
        proc->line = peek().line;
        // Default is valid only after Public, and Property only inside a class, with Let and Set
        // needing at least one parameter. declared_ points at the procedure's locals while its
        // body is parsed and is restored afterwards. The closing End must name the same kind of
        // procedure.
        if (acceptWord(u"default")) {
            if (!isPublic)
                failHere("'Default' goes only with 'Public'");
            proc->isDefault = true;
        }
        std::u16string_view ending;
        const char* shown;
        if (acceptWord(u"sub")) {
            proc->kind = ProcKind::Sub;
            ending = u"sub";
            shown = "Sub";
        } else if (acceptWord(u"function")) {
            proc->kind = ProcKind::Function;
            ending = u"function";
            shown = "Function";
        } else if (acceptWord(u"property")) {
            if (!inClass_)
                failHere("Must be defined inside a Class");
            if (acceptWord(u"get"))
                proc->kind = ProcKind::PropertyGet;
            else if (acceptWord(u"let"))
                proc->kind = ProcKind::PropertyLet;
            else if (acceptWord(u"set"))
                proc->kind = ProcKind::PropertySet;
            else
                failHere("Expected Let or Set or Get in property declaration");
            ending = u"property";
            shown = "Property";
        } else {
            failHere("Expected 'Sub' or 'Function'");
        }
        proc->name = expectName();
        proc->key = lowerCase(proc->name);
        proc->params = parseParameters();
        if ((proc->kind == ProcKind::PropertyLet || proc->kind == ProcKind::PropertySet) &&
            proc->params.empty())
            failHere("Property Set or Let must have at least one argument");
        expectStatementEnd();
        std::vector<std::u16string>* outer = std::exchange(declared_, &proc->locals);
        proc->body = parseBlock({u"end"});
        declared_ = outer;
        expectEnd(ending, shown);
        return proc;
    }

    std::unique_ptr<Stmt> parseProcedureDeclaration(bool isPublic)
    {
        const Token& t = peek();
        auto proc = parseProcedure(isPublic);
        // A procedure name must not repeat an earlier procedure or class. The procedure is
        // registered in program_->procedures, and nullptr keeps the declaration out of the
        // enclosing block.
        if (program_->procedures.count(proc->key) || program_->classes.count(proc->key))
            throw SyntaxError(t.line, t.column, "Name redefined");
        program_->procedures[proc->key] = proc;
        return nullptr;
    }

    std::unique_ptr<Stmt> parseClass(const Token& t)
    {
        auto cls = std::make_shared<ClassDecl>();
        cls->line = t.line;
        cls->name = expectName();
        cls->key = lowerCase(cls->name);
        // The class name is checked against procedures and classes before the body, but the class
        // is registered only after End Class. Inside the body, inClass_ enables Property and Me,
        // and declared_ is null so field names join no scope list.
        if (program_->procedures.count(cls->key) || program_->classes.count(cls->key))
            throw SyntaxError(t.line, t.column, "Name redefined");
        expectStatementEnd();
        inClass_ = true;
        std::vector<std::u16string>* outer = std::exchange(declared_, nullptr);
        for (;;) {
            skipSeparators();
            if (atWord(u"end"))
                break;
            if (peek().kind == TokenKind::End)
                failHere("Expected 'End Class'");
            bool isPublic = true;
            const Token& start = peek();
            // Private makes the member private. Public or Dim is consumed and leaves it public,
            // and a bare Sub, Function or Property is public too; any other start, including a
            // bare Default, is an error.
            if (acceptWord(u"private"))
                isPublic = false;
            else if (!acceptWord(u"public") && !acceptWord(u"dim") && !atWord(u"sub") &&
                     !atWord(u"function") && !atWord(u"property"))
                failHere("Expected statement");
            if (atWord(u"sub") || atWord(u"function") || atWord(u"property") || atWord(u"default")) {
                // wasDefault is read before parseProcedure consumes the Default word. A second
                // default member in one class is an error.
                const bool wasDefault = atWord(u"default");
                auto proc = parseProcedure(isPublic);
                addClassMember(*cls, proc, start);
                if (wasDefault) {
                    if (!cls->defaultMember.empty())
                        throw SyntaxError(start.line, start.column,
                                          "Cannot have multiple default property/method in a Class");
                    cls->defaultMember = proc->key;
                }
            } else {
                // Otherwise the member is a comma-separated field list, each field taking the
                // member's visibility.
                do {
                    ClassDecl::Field f;
                    f.decl = parseVarDecl(false);
                    f.isPublic = isPublic;
                    cls->fields.push_back(std::move(f));
                } while (acceptSymbol(u","));
            }
            expectStatementEnd();
        }
        inClass_ = false;
        declared_ = outer;
        expectEnd(u"class", "Class");
        program_->classes[cls->key] = cls;
        return nullptr;
    }

    void addClassMember(ClassDecl& cls, const std::shared_ptr<Procedure>& proc, const Token& at)
    {
        // A procedure must not match a field declared before it. Subs and Functions need names
        // unused by other methods and properties, and Class_Initialize and Class_Terminate take no
        // parameters. The Get, Let and Set of one property share a Property entry, whose name must
        // not be a method.
        const auto redefined = [&] { throw SyntaxError(at.line, at.column, "Name redefined"); };
        for (const auto& f : cls.fields)
            if (f.decl.key == proc->key)
                redefined();
        if (proc->kind == ProcKind::Sub || proc->kind == ProcKind::Function) {
            if (cls.methods.count(proc->key) || cls.properties.count(proc->key))
                redefined();
            if ((proc->key == u"class_initialize" || proc->key == u"class_terminate") &&
                !proc->params.empty())
                throw SyntaxError(at.line, at.column, "Class initialize or terminate do not have arguments");
            cls.methods[proc->key] = proc;
            return;
        }
        if (cls.methods.count(proc->key))
            redefined();
        // operator[] creates the entry on the first accessor; each of the three slots may be
        // filled once.
        Property& property = cls.properties[proc->key];
        std::shared_ptr<Procedure>& slot = proc->kind == ProcKind::PropertyGet   ? property.get
                                           : proc->kind == ProcKind::PropertyLet ? property.let
                                                                                 : property.set;
        if (slot)
            redefined();
        slot = proc;
    }

    // ---- expressions ----
    // Arguments of a call; inParens: up to ")" (consumed by the caller).
    void parseArguments(std::vector<ExprPtr>& args, bool inParens)
    {
        const auto argumentEnds = [&] {
            return inParens ? atSymbol(u")") || atSymbol(u",") : atStatementEnd() || atSymbol(u",");
        };
        // An empty list adds nothing. Otherwise a position with no expression before "," or the
        // end gets nullptr, so "f(a, , c)" has three arguments with a null middle, and "f a," ends
        // with a null.
        if (inParens ? atSymbol(u")") : atStatementEnd())
            return;
        for (;;) {
            if (argumentEnds())
                args.push_back(nullptr);  // a missing argument: f(a, , c)
            else
                args.push_back(parseExpression());
            if (!acceptSymbol(u","))
                break;
        }
    }

    // Nesting of expressions and blocks, bounded so that the parser's (and the
    // interpreter's) recursion stays within the stack.
    struct Nesting {
        Parser& parser;
        // A depth counter shared by blocks, statements and expression levels. Construction fails
        // once the count passes kMaxNesting (200), and destruction gives the level back.
        explicit Nesting(Parser& p) : parser(p)
        {
            if (++parser.nesting_ > kMaxNesting)
                parser.failHere("Out of stack space: the code is nested too deep");
        }
        ~Nesting() { --parser.nesting_; }
    };
    static constexpr int kMaxNesting = 200;

    ExprPtr parseExpression()
    {
        // Every full expression, including each parenthesised one, costs a nesting level.
        const Nesting nesting(*this);
        return parseBinary(0);
    }

    struct Level {
        std::initializer_list<std::u16string_view> symbols;
        std::initializer_list<std::u16string_view> words;
    };

    static Op opOf(std::u16string_view text)
    {
        // Maps operator text to its Op. Every text in the levels table is listed, so the Add
        // fallback is reached only for text outside that table.
        static const std::pair<std::u16string_view, Op> table[] = {
            {u"imp", Op::Imp},          {u"eqv", Op::Eqv},
            {u"xor", Op::Xor},          {u"or", Op::Or},
            {u"and", Op::And},          {u"=", Op::Equal},
            {u"<>", Op::NotEqual},      {u"<", Op::Less},
            {u">", Op::Greater},        {u"<=", Op::LessEqual},
            {u">=", Op::GreaterEqual},  {u"is", Op::Is},
            {u"&", Op::Concat},         {u"+", Op::Add},
            {u"-", Op::Subtract},       {u"mod", Op::Modulo},
            {u"\\", Op::IntegerDivide}, {u"*", Op::Multiply},
            {u"/", Op::Divide},         {u"^", Op::Power},
        };
        for (const auto& [name, op] : table)
            if (name == text)
                return op;
        return Op::Add;
    }

    // Precedence levels from the loosest: Imp, Eqv, Xor, Or, And, (Not), comparisons,
    // &, + -, Mod, \, * /, (unary -), ^.
    ExprPtr parseBinary(int level)
    {
        // Each level parses its left operand one level tighter and loops, so operators of one
        // level are left-associative: "a - b - c" is (a - b) - c. Level 5 handles a prefix Not, so
        // "Not a = b" is Not (a = b); level 12 hands off to unary signs and ^.
        static const Level levels[] = {
            {{}, {u"imp"}},
            {{}, {u"eqv"}},
            {{}, {u"xor"}},
            {{}, {u"or"}},
            {{}, {u"and"}},
            {{}, {}},  // Not
            {{u"=", u"<>", u"<", u">", u"<=", u">="}, {u"is"}},
            {{u"&"}, {}},
            {{u"+", u"-"}, {}},
            {{}, {u"mod"}},
            {{u"\\"}, {}},
            {{u"*", u"/"}, {}},
        };
        constexpr int kNotLevel = 5;
        constexpr int kLevels = 12;
        if (level == kNotLevel) {
            // Nesting guards chains like "Not Not Not x", which recurse here without going through
            // parseExpression.
            const Nesting nesting(*this);
            if (atWord(u"not")) {
                const Token& t = next();
                auto e = at<Expr>(t);
                e->kind = ExprKind::Unary;
                e->op = Op::Not;
                e->left = parseBinary(kNotLevel);
                return e;
            }
            return parseBinary(level + 1);
        }
        if (level == kLevels)
            return parseUnary();
        ExprPtr left = parseBinary(level + 1);
        for (;;) {
            const Token& t = peek();
            std::u16string text;
            // Symbols match exactly; words match after lower-casing.
            if (t.kind == TokenKind::Symbol &&
                std::find(levels[level].symbols.begin(), levels[level].symbols.end(), t.text) !=
                    levels[level].symbols.end())
                text = t.text;
            else if (t.kind == TokenKind::Identifier) {
                const std::u16string key = lowerCase(t.text);
                if (std::find(levels[level].words.begin(), levels[level].words.end(), key) !=
                    levels[level].words.end())
                    text = key;
            }
            if (text.empty())
                return left;
            ++pos_;
            auto e = at<Expr>(t);
            e->kind = ExprKind::Binary;
            e->op = opOf(text);
            e->left = std::move(left);
            e->right = parseBinary(level + 1);
            left = std::move(e);
        }
    }

    ExprPtr parseUnary()
    {
        const Nesting nesting(*this);
        // Unary signs recurse, so "--x" negates twice and "+" is simply dropped. The base is then
        // a postfix chain, and "^" applies to it before any sign.
        if (atSymbol(u"-") || atSymbol(u"+")) {
            const Token& t = next();
            ExprPtr operand = parseUnary();
            if (t.text == u"+")
                return operand;
            auto e = at<Expr>(t);
            e->kind = ExprKind::Unary;
            e->op = Op::Negate;
            e->left = std::move(operand);
            return e;
        }
        if (atWord(u"not")) {  // "a = Not b" and "-Not x" reach Not here
            const Token& t = next();
            auto e = at<Expr>(t);
            e->kind = ExprKind::Unary;
            e->op = Op::Not;
            e->left = parseUnary();
            return e;
        }
        ExprPtr base = parsePostfix(false, nullptr, 0);
        if (atSymbol(u"^")) {
            const Token& t = next();
            auto e = at<Expr>(t);
            e->kind = ExprKind::Binary;
            e->op = Op::Power;
            e->left = std::move(base);
            // ^ is left-associative and binds tighter than unary minus: -2^2 is -4.
            e->right = parsePowerOperand();
            // Each further "^" takes the tree built so far as its left side: 2 ^ 3 ^ 2 is (2 ^ 3)
            // ^ 2 = 64.
            while (atSymbol(u"^")) {
                const Token& t2 = next();
                auto outer = at<Expr>(t2);
                outer->kind = ExprKind::Binary;
                outer->op = Op::Power;
                outer->left = std::move(e);
                outer->right = parsePowerOperand();
                e = std::move(outer);
            }
            return e;
        }
        return base;
    }

    ExprPtr parsePowerOperand()
    {
        // The exponent may carry one leading minus, so 2 ^ -1 parses as 2 ^ (-1); no plus or Not
        // is accepted there.
        if (atSymbol(u"-")) {
            const Token& t = next();
            auto e = at<Expr>(t);
            e->kind = ExprKind::Unary;
            e->op = Op::Negate;
            e->left = parsePostfix(false, nullptr, 0);
            return e;
        }
        return parsePostfix(false, nullptr, 0);
    }

    // A primary with its ".name" and "(args)" suffixes. statementHead: the head
    // of a statement, where lastParen receives the token index of the final
    // "(" suffix; stopAt (non-zero) ends the chain before that token.
    ExprPtr parsePostfix(bool statementHead, std::size_t* lastParen, std::size_t stopAt)
    {
        ExprPtr e = parsePrimary(statementHead);
        for (;;) {
            // stopAt is the token index where a re-parse from parseAssignmentOrCall stops, leaving
            // the final "(" unread.
            if (stopAt != 0 && pos_ == stopAt)
                return e;
            // "a .b" is not a member of a: the spaced dot starts a With member.
            if (atSymbol(u".") && !peek().spaceBefore) {
                const Token& dot = next();
                const Token& t = peek();
                if (t.kind != TokenKind::Identifier)
                    failHere("Expected identifier");
                ++pos_;
                auto m = at<Expr>(dot);
                m->kind = ExprKind::Member;
                m->name = t.text;
                m->key = lowerCase(t.text);
                m->left = std::move(e);
                e = std::move(m);
                // A member access resets lastParen, so "a(1).b x" is not treated as a
                // parenthesised head.
                if (lastParen)
                    *lastParen = 0;
            } else if (atSymbol(u"(")) {
                // A "(" after a Literal, Paren, New or Nothing ends the chain, leaving that "(" to
                // the caller.
                if (e->kind == ExprKind::Literal || e->kind == ExprKind::Paren || e->kind == ExprKind::New ||
                    e->kind == ExprKind::Nothing)
                    return e;
                const std::size_t parenAt = pos_;
                const Token& open = next();
                auto c = at<Expr>(open);
                c->kind = ExprKind::Call;
                c->left = std::move(e);
                parseArguments(c->args, true);
                expectSymbol(u")");
                e = std::move(c);
                if (lastParen)
                    *lastParen = parenAt;
            } else {
                return e;
            }
        }
    }

    ExprPtr parsePrimary(bool statementHead)
    {
        // Accepts a literal token, "(expr)", a With member ".name", the keyword values True,
        // False, Empty, Null and Nothing, Me (only in a class), New with a class name, or a plain
        // name. Any other keyword is an error.
        const Token& t = peek();
        if (t.kind == TokenKind::Literal) {
            ++pos_;
            auto e = at<Expr>(t);
            e->kind = ExprKind::Literal;
            e->literal = t.value;
            return e;
        }
        if (t.kind == TokenKind::Symbol && t.text == u"(") {
            ++pos_;
            auto e = at<Expr>(t);
            e->kind = ExprKind::Paren;
            e->left = parseExpression();
            expectSymbol(u")");
            return e;
        }
        if (t.kind == TokenKind::Symbol && t.text == u".") {
            // ".name" inside With: a member of the With object.
            if (withDepth_ == 0 && !statementHead)
                failHere("Invalid or unqualified reference");
            const Token& dot = next();
            const Token& n = peek();
            if (n.kind != TokenKind::Identifier)
                failHere("Expected identifier");
            ++pos_;
            auto m = at<Expr>(dot);
            m->kind = ExprKind::Member;
            m->name = n.text;
            m->key = lowerCase(n.text);
            return m;
        }
        if (t.kind != TokenKind::Identifier)
            failHere("Expected expression");
        const std::u16string key = lowerCase(t.text);
        auto e = at<Expr>(t);
        if (key == u"true" || key == u"false") {
            ++pos_;
            e->kind = ExprKind::Literal;
            e->literal = Value::boolean(key == u"true");
        } else if (key == u"empty") {
            ++pos_;
            // Empty leaves literal as a default-constructed Value.
            e->kind = ExprKind::Literal;
        } else if (key == u"null") {
            ++pos_;
            e->kind = ExprKind::Literal;
            e->literal = Value::null();
        } else if (key == u"nothing") {
            ++pos_;
            e->kind = ExprKind::Nothing;
        } else if (key == u"me") {
            ++pos_;
            if (!inClass_)
                throw SyntaxError(t.line, t.column, "Invalid use of 'Me' keyword");
            e->kind = ExprKind::Me;
        } else if (key == u"new") {
            ++pos_;
            e->kind = ExprKind::New;
            e->name = expectName();
            e->key = lowerCase(e->name);
        } else if (isKeyword(key)) {
            failHere("Expected expression");
        } else {
            ++pos_;
            e->kind = ExprKind::Name;
            e->name = t.text;
            e->key = key;
        }
        return e;
    }

    // The token vector, never modified after construction.
    std::vector<Token> t_;
    std::size_t pos_ = 0;
    std::shared_ptr<Program> program_;
    // Depth of single-line If bodies being parsed; while it is above zero, Else ends a statement.
    int singleLineDepth_ = 0;
    // Current depth counted by Nesting.
    int nesting_ = 0;
    // The list receiving declared names; it is swapped for each procedure and is null inside a
    // class body.
    std::vector<std::u16string>* declared_ = nullptr;
    int withDepth_ = 0;
    // Set only while a class body is parsed; Property procedures and Me require it.
    bool inClass_ = false;
};

}  // namespace

std::shared_ptr<const Program> parseProgram(std::string_view page, bool wholeScript)
{
    // The whole page is tokenized first, so a lexing SyntaxError is thrown before any parsing
    // begins. The Program is returned as const.
    Parser parser(tokenizePage(page, wholeScript));
    return parser.parse();
}

}  // namespace vbscript
