// The syntax tree of a VBScript page. Names keep their spelling for messages
// and a lower-case key for look-up (the language ignores case).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vbscript/value.h"

namespace vbscript {

enum class Op {
    Add,
    Subtract,
    Multiply,
    Divide,
    IntegerDivide,
    Modulo,
    Power,
    Concat,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Is,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
    Not,
    Negate,
};

enum class ExprKind {
    Literal,
    Name,    // a variable, constant, function or built-in
    Member,  // object.name (object is null inside With: .name)
    Call,    // callee(arguments): call, array index or default member
    Unary,
    Binary,
    Paren,  // (expression): passed by value
    New,    // New ClassName
    Me,
    Nothing,
};

struct Expr {
    ExprKind kind;
    int line = 0;
    int column = 0;
    Value literal;
    std::u16string name;
    std::u16string key;
    Op op = Op::Add;
    std::unique_ptr<Expr> left;
    std::unique_ptr<Expr> right;
    std::vector<std::unique_ptr<Expr>> args;
};
using ExprPtr = std::unique_ptr<Expr>;

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

enum class StmtKind {
    Assign,
    Call,
    Dim,
    ReDim,
    Const,
    If,
    Select,
    For,
    ForEach,
    Do,
    Exit,
    OnErrorResumeNext,
    OnErrorGoto0,
    With,
    WriteText,
    WriteValue,
    Erase,
};

enum class ExitKind { For, Do, Sub, Function, Property };

struct VarDecl {
    std::u16string name;
    std::u16string key;
    bool isArray = false;
    std::vector<ExprPtr> bounds;  // upper bounds; none for a dynamic array ()
    int line = 0;
};

struct Branch {
    ExprPtr condition;            // If: the condition
    std::vector<ExprPtr> values;  // Select Case: the values of one Case
    Block body;
};

struct Stmt {
    StmtKind kind;
    int line = 0;
    int column = 0;
    ExprPtr target;         // Assign, Call, For/ForEach variable, With object, WriteValue
    ExprPtr value;          // Assign value, For start, ForEach collection, Do/Select condition or subject
    ExprPtr limit;          // For end
    ExprPtr step;           // For step
    bool isSet = false;     // Set assignment
    bool preserve = false;  // ReDim Preserve
    bool conditionFirst = true;  // Do While ... Loop (true) or Do ... Loop While (false)
    bool until = false;          // Until instead of While
    ExitKind exitKind = ExitKind::For;
    std::vector<VarDecl> vars;  // Dim, ReDim, Const (with `constants`), Erase
    std::vector<ExprPtr> constants;
    std::vector<Branch> branches;  // If, Select Case
    Block body;                    // loops, With; Else of If and Select
    bool hasElse = false;
    std::string text;  // WriteText
};

enum class ProcKind { Sub, Function, PropertyGet, PropertyLet, PropertySet };

struct Param {
    std::u16string name;
    std::u16string key;
    bool byVal = false;
    bool isArray = false;
};

struct Procedure {
    ProcKind kind = ProcKind::Sub;
    std::u16string name;
    std::u16string key;
    std::vector<Param> params;
    Block body;
    std::vector<std::u16string> locals;  // keys of its Dim, ReDim and Const, known from the start
    bool isPublic = true;
    bool isDefault = false;
    int line = 0;
};

struct Property {
    std::shared_ptr<Procedure> get, let, set;
};

struct ClassDecl {
    std::u16string name;
    std::u16string key;
    struct Field {
        VarDecl decl;
        bool isPublic = true;
    };
    std::vector<Field> fields;
    std::map<std::u16string, std::shared_ptr<Procedure>> methods;
    std::map<std::u16string, Property> properties;
    std::u16string defaultMember;  // key of the Default member, if any
    int line = 0;
};

struct Program {
    Block body;
    std::map<std::u16string, std::shared_ptr<Procedure>> procedures;
    std::map<std::u16string, std::shared_ptr<ClassDecl>> classes;
    std::vector<std::u16string> globals;  // keys of the page's own Dim, ReDim and Const
    bool optionExplicit = false;
};

}  // namespace vbscript
