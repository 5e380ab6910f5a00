/*
 * Keeps the error numbers, their identifiers and their texts in two X-macro lists, one for errors
 * of running code and one for errors found while compiling. Each list is expanded once here into
 * an enum and once in Errors.cpp into the switch that maps a number to its text, so both follow
 * from a single row. ScriptError is the record that leaves the engine: the interpreter copies its
 * error state into it when a run fails, and describe() makes it readable.
 */
#pragma once
// The language's error numbers and their texts, and the error record the
// engine hands to its host. Numbers and descriptions are those scripts test
// for with Err.Number and show with Err.Description, so they are kept exactly.

#include <cstdint>
#include <string>

namespace vbs {

// One X-macro list: number, identifier, description.
#define VBS_RUNTIME_ERRORS(X)                                                     \
    X(5, InvalidCall, "Invalid procedure call or argument")                       \
    X(6, Overflow, "Overflow")                                                    \
    X(7, OutOfMemory, "Out of memory")                                            \
    X(9, SubscriptOutOfRange, "Subscript out of range")                           \
    X(10, ArrayLocked, "This array is fixed or temporarily locked")               \
    X(11, DivisionByZero, "Division by zero")                                     \
    X(13, TypeMismatch, "Type mismatch")                                          \
    X(14, OutOfStringSpace, "Out of string space")                                \
    X(17, CantPerform, "Can't perform requested operation")                       \
    X(28, OutOfStack, "Out of stack space")                                       \
    X(35, SubNotDefined, "Sub or Function not defined")                           \
    X(51, InternalError, "Internal error")                                        \
    X(70, PermissionDenied, "Permission denied")                                  \
    X(91, ObjectNotSet, "Object variable not set")                                \
    X(92, ForNotInitialized, "For loop not initialized")                          \
    X(94, InvalidNull, "Invalid use of Null")                                     \
    X(424, ObjectRequired, "Object required")                                     \
    X(429, CantCreateObject, "ActiveX component can't create object")             \
    X(438, NoSuchMember, "Object doesn't support this property or method")        \
    X(445, NoSuchAction, "Object doesn't support this action")                    \
    X(449, ArgumentNotOptional, "Argument not optional")                          \
    X(450, WrongArgCount, "Wrong number of arguments or invalid property assignment") \
    X(451, NotACollection, "Object not a collection")                             \
    X(457, KeyExists, "This key is already associated with an element of this collection") \
    X(500, VariableUndefined, "Variable is undefined")                            \
    X(501, IllegalAssignment, "Illegal assignment")                               \
    X(505, InvalidReference, "Invalid or unqualified reference")                  \
    X(506, ClassNotDefined, "Class not defined")                                  \
    X(5017, RegExpSyntax, "Syntax error in regular expression")                   \
    X(5020, RegExpParen, "Expected ')' in regular expression")                    \
    X(32811, ElementNotFound, "Element not found")

// Same row shape as the runtime list. A new row needs nothing else: it gives an enumerator here
// and a case in compileErrorText(). Within one list each number and each identifier must be
// unique, as a repeated number would be a duplicate case label. The numbers are given explicitly,
// so gaps and the order of rows have no effect. Every row but the last ends in a backslash,
// without which the macro would stop there.
#define VBS_COMPILE_ERRORS(X)                                                     \
    X(1001, OutOfMemory, "Out of memory")                                         \
    X(1002, Syntax, "Syntax error")                                               \
    X(1005, ExpectedLParen, "Expected '('")                                       \
    X(1006, ExpectedRParen, "Expected ')'")                                       \
    X(1010, ExpectedIdentifier, "Expected identifier")                            \
    X(1011, ExpectedEquals, "Expected '='")                                       \
    X(1012, ExpectedIf, "Expected 'If'")                                          \
    X(1013, ExpectedTo, "Expected 'To'")                                          \
    X(1014, ExpectedEnd, "Expected 'End'")                                        \
    X(1015, ExpectedFunction, "Expected 'Function'")                              \
    X(1016, ExpectedSub, "Expected 'Sub'")                                        \
    X(1017, ExpectedThen, "Expected 'Then'")                                      \
    X(1018, ExpectedWend, "Expected 'Wend'")                                      \
    X(1019, ExpectedLoop, "Expected 'Loop'")                                      \
    X(1020, ExpectedNext, "Expected 'Next'")                                      \
    X(1021, ExpectedCase, "Expected 'Case'")                                      \
    X(1022, ExpectedSelect, "Expected 'Select'")                                  \
    X(1023, ExpectedExpression, "Expected expression")                            \
    X(1024, ExpectedStatement, "Expected statement")                              \
    X(1025, ExpectedEndOfStatement, "Expected end of statement")                  \
    X(1026, ExpectedInteger, "Expected integer constant")                         \
    X(1027, ExpectedWhileUntil, "Expected 'While' or 'Until'")                    \
    X(1028, ExpectedWhileUntilEnd, "Expected 'While', 'Until' or end of statement") \
    X(1029, ExpectedWith, "Expected 'With'")                                      \
    X(1030, IdentifierTooLong, "Identifier too long")                             \
    X(1031, InvalidNumber, "Invalid number")                                      \
    X(1032, InvalidCharacter, "Invalid character")                                \
    X(1033, UnterminatedString, "Unterminated string constant")                   \
    X(1037, InvalidMe, "Invalid use of 'Me' keyword")                             \
    X(1038, LoopWithoutDo, "'loop' without 'do'")                                 \
    X(1039, InvalidExit, "Invalid 'exit' statement")                              \
    X(1040, InvalidForVariable, "Invalid 'for' loop control variable")            \
    X(1041, NameRedefined, "Name redefined")                                      \
    X(1042, MustBeFirst, "Must be first statement on the line")                   \
    X(1044, ParensOnSubCall, "Cannot use parentheses when calling a Sub")         \
    X(1045, ExpectedLiteral, "Expected literal constant")                         \
    X(1046, ExpectedIn, "Expected 'In'")                                          \
    X(1047, ExpectedClass, "Expected 'Class'")                                    \
    X(1048, MustBeInClass, "Must be defined inside a Class")                      \
    X(1049, ExpectedLetSetGet, "Expected Let or Set or Get in property declaration") \
    X(1050, ExpectedProperty, "Expected 'Property'")                              \
    X(1051, PropertyArgCount, "Number of arguments must be consistent across the declarations of a property") \
    X(1052, MultipleDefault, "Cannot have multiple default property/method in a Class") \
    X(1053, InitTerminateArgs, "Class initialize or terminate do not have arguments") \
    X(1054, PropertyNeedsArg, "Property Set or Let must have at least one argument") \
    X(1055, UnexpectedNext, "Unexpected 'Next'")                                  \
    X(1057, DefaultNeedsPublic, "'Default' must go with 'Public'") \
    X(1058, DefaultOnlyGet, "'Default' can only be on Property Get")

// The list expands to enumerators and drops the text: X(13, TypeMismatch, ...) becomes
// TypeMismatch = 13. The enum is scoped and does not convert to an integer by itself, so code that
// raises an error writes int32_t(RuntimeError::TypeMismatch).
enum class RuntimeError : int32_t {
#define X(n, id, text) id = n,
    VBS_RUNTIME_ERRORS(X)
#undef X
};

// A separate scoped enum is needed because the lists share an identifier: OutOfMemory is 7 as a
// runtime error and 1001 as a compilation error. In one plain enum the two would collide.
enum class CompileError : int32_t {
#define X(n, id, text) id = n,
    VBS_COMPILE_ERRORS(X)
#undef X
};

// The running time limit has no number of its own in the language; the engine
// uses the platform's "operation aborted" code, which On Error cannot catch.
constexpr int32_t kTimeoutErrorNumber = -2147467260; // 0x80004004
// Not a row of the list, so runtimeErrorText() has a case of its own for this number and text.
constexpr const char* kTimeoutDescription = "Script running time limit exceeded";

// describe() puts this in front when the record has no source of its own.
constexpr const char* kRuntimeSource = "Microsoft VBScript runtime error";
constexpr const char* kCompileSource = "Microsoft VBScript compilation error";

// The description of a runtime error number ("Unknown runtime error" when it has none).
const char* runtimeErrorText(int32_t number);
// An unlisted number gives "Syntax error". Both lookups return pointers to string literals, which
// stay valid for the whole program and must not be freed.
const char* compileErrorText(int32_t number);

// An error as the host sees it: what Err would say, and where.
struct ScriptError {
    // Stays 0 in a fresh record; describe() prints it last, in square brackets.
    int32_t number = 0;
    // Carried as text rather than looked up from the number, so it can hold wording that is not in
    // the lists.
    std::string description; // UTF-8
    // May be empty, in which case describe() falls back to kRuntimeSource.
    std::string source;      // UTF-8
    // Always printed by describe(), also when it is 0.
    int line = 0;            // 1-based line of the failing statement in its text, 0 when unknown
    // describe() mentions it only when it is above 0.
    int column = 0;          // 1-based column, for compilation errors; 0 otherwise
    // A syntax error in a text given to Execute or Eval counts as a runtime error of the statement
    // that ran it. If that ends the run, runTop() records it with this flag false and column 0.
    bool compile = false;    // a syntax error found before anything ran

    // "Microsoft VBScript runtime error (line 3): Type mismatch [13]"
    std::string describe() const;
};

} // namespace vbs
