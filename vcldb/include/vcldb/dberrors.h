// The exceptions of the database layer and the answer an error handler gives.
#pragma once

#include <cstdint>

#include "vcl/sysutils.h"

namespace vcl {

// Every failure of the database layer: wrong state, missing field, record not found, and,
// through EDBEngineError, every error the database engine reports.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// An error reported by the database engine. Message is the engine's own message; ErrorCode
// is SQLite's (extended) result code, 0 for a server; SQLState is a server's five-character
// SQLSTATE ("23505", "40P01", ...), empty for SQLite.
class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(AnsiString Msg, int Code, AnsiString State = {})
        : EDatabaseError(std::move(Msg)), ErrorCode(Code), SQLState(std::move(State)) {}
    int ErrorCode;
    AnsiString SQLState;
};

// A write found the transaction it was to run in gone: the engine ended the whole transaction
// (a trigger's RAISE(ROLLBACK), a server connection that was lost), rolling back every write
// made in it. Transaction identifies the lost transaction (TDriverConnection::Transaction()).
// Msg, Code and State are the cause's; the message reads "The transaction was rolled back: "
// and the cause's message.
class ETransactionLost : public EDBEngineError {
public:
    ETransactionLost(AnsiString Msg, int Code, AnsiString State, std::uint64_t ATransaction)
        : EDBEngineError("The transaction was rolled back: " + Msg, Code, std::move(State)),
          Transaction(ATransaction),
          Cause(std::move(Msg)) {}
    std::uint64_t Transaction;
    AnsiString Cause;  // the message of the error that met the loss
};

// What an error handler asks for: raise the error, abort silently, or try again.
enum TDataAction : std::uint8_t { daFail, daAbort, daRetry };

// Raises EDatabaseError with Msg.
[[noreturn]] void DatabaseError(const AnsiString& Msg);

}  // namespace vcl
