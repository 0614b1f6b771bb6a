/*
 * Checks the tokenizer and the command interpreter of link/script.h on short literal texts.
 * QVScriptToken returns the position to pass to its next call, and an empty token means the end of
 * a line or of the text; QVEndOfLine steps on to the following line. A control block is set up by
 * QVScriptInit, which also empties its command table, and then filled by QVScriptCmd. After that
 * QVExecuteScript and QVEndCommand alternate: the first returns a command id and the position of
 * its arguments, the second moves the block to the next line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/script.h"

namespace {

// Every token of a text, line ends included as "|", until the end of the text.
std::vector<std::string> Tokens(const char* text) {
    std::vector<std::string> out;
    const char* p = text;
    char token[kQVScriptMaxToken + 1];
    for (int guard = 0; guard < 100; ++guard) {
        p = QVScriptToken(p, token);
        if (token[0]) {
            out.push_back(token);
            continue;
        }
        // An empty token is ambiguous, so the character at p decides: zero is the end of the text,
        // anything else a line end to step over.
        if (!*p) break;
        out.push_back("|");
        p = QVEndOfLine(p);
    }
    return out;
}

TEST(ScriptTokens, Table) {
    using V = std::vector<std::string>;
    // A slash opens a comment just where a token would begin, so "a/b" stays whole. Quoted tokens
    // may run over line ends and may contain the other kind of quote, and CR LF counts as one line
    // end.
    struct Case {
        const char* text;
        V want;
    } cases[] = {
        {"SEND abc", {"SEND", "abc"}},
        {"  \tSEND\t abc  \r\nWAITFOR x", {"SEND", "abc", "|", "WAITFOR", "x"}},
        {"SEND \"two words\" 'it\"s'", {"SEND", "two words", "it\"s"}},
        {"SEND \"runs to the end", {"SEND", "runs to the end"}},
        {"SEND \"over\r\nlines\" x", {"SEND", "over\r\nlines", "x"}},
        {"SEND a / comment \"quoted\r\nNEXT", {"SEND", "a", "|", "NEXT"}},
        {"/ whole line\rB", {"|", "B"}},
        {"A\rB\nC\r\nD", {"A", "|", "B", "|", "C", "|", "D"}},
        {"\r\n\r\nX", {"|", "|", "X"}},
        {"a/b c", {"a/b", "c"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.want) << c.text;
}

TEST(ScriptTokens, LongTokensKeep255AndSkipTheRest) {
    std::string text = std::string(300, 'x') + " next";
    char token[kQVScriptMaxToken + 1];
    // 255 characters are kept, and the other 45 are consumed as well, so they do not turn up as
    // the next token.
    const char* p = QVScriptToken(text.c_str(), token);
    EXPECT_EQ(std::string(token), std::string(255, 'x'));
    p = QVScriptToken(p, token);
    EXPECT_STREQ(token, "next");
    std::string quoted = "'" + std::string(260, 'q') + "' after";
    p = QVScriptToken(quoted.c_str(), token);
    EXPECT_EQ(std::string(token).size(), 255u);
    QVScriptToken(p, token);
    EXPECT_STREQ(token, "after");
    // A smaller buffer is honoured too.
    char small[6];
    // The limit counts characters without the terminating zero, hence a buffer of 6 for a limit of
    // 5.
    QVScriptToken("abcdefghij", small, 5);
    EXPECT_STREQ(small, "abcde");
}

TEST(ScriptTokens, EmptyTokenAtALineEndDoesNotMove) {
    const char* text = "A  \r\nB";
    char token[kQVScriptMaxToken + 1];
    const char* p = QVScriptToken(text, token);
    const char* at = QVScriptToken(p, token);
    EXPECT_STREQ(token, "");
    EXPECT_EQ(*at, '\r');
    // Repeated calls stay on the line end, so reading too many arguments cannot run into the next
    // command.
    EXPECT_EQ(QVScriptToken(at, token), at);
    EXPECT_STREQ(QVEndOfLine(at), "B");
    EXPECT_STREQ(QVEndOfLine("no end"), "");
}

class ScriptBlock : public ::testing::Test {
protected:
    void Start(const char* text) {
        // The 5 is the id returned for an unknown word. The other ids differ from the order of
        // registration, so a table index returned by mistake would be noticed.
        QVScriptInit(&cb, text, 5);
        ASSERT_EQ(QVScriptCmd(&cb, "DELAY", 3), 1);
        ASSERT_EQ(QVScriptCmd(&cb, "SEND", 1), 1);
        ASSERT_EQ(QVScriptCmd(&cb, "WAITFOR", 2), 1);
        ASSERT_EQ(QVScriptCmd(&cb, "display", 4), 1);
    }
    // Runs the script, answering each command id with its first argument.
    std::vector<std::pair<int, std::string>> RunAll() {
        std::vector<std::pair<int, std::string>> out;
        for (int guard = 0; guard < 50; ++guard) {
            const char* p = nullptr;
            int id = QVExecuteScript(&cb, &p);
            char token[kQVScriptMaxToken + 1];
            QVScriptToken(p, token);
            out.emplace_back(id, token);
            if (id == -1) break;
            // Without this step the block would not move past the current line.
            QVEndCommand(&cb, p);
        }
        return out;
    }
    tQVScriptCB cb;
};

TEST_F(ScriptBlock, CommandsIdsAndArguments) {
    Start("send abc\r\n"
          "  Display hello world\r\n"
          "\r\n"
          "/ comment\r\n"
          "JUMP far\r\n"
          "WAITFOR 'x y' -t5\r\n"
          "DELAY 60");
    using R = std::vector<std::pair<int, std::string>>;
    // Blank and comment lines give id 0. For the unknown JUMP the position is at the word itself,
    // while for known commands it is behind the command name.
    EXPECT_EQ(RunAll(), (R{{1, "abc"}, {4, "hello"}, {0, ""}, {0, ""}, {5, "JUMP"}, {2, "x y"}, {3, "60"}, {-1, ""}}));
}

TEST_F(ScriptBlock, EndOfTextAfterBlanksAndNoDefault) {
    Start("   \t");
    const char* p = nullptr;
    EXPECT_EQ(QVExecuteScript(&cb, &p), -1);
    tQVScriptCB plain;
    QVScriptInit(&plain, "whatever", 0);
    // With a default id of 0 an unknown word looks like an empty line, and the returned position
    // is what tells them apart.
    EXPECT_EQ(QVExecuteScript(&plain, &p), 0);
    EXPECT_STREQ(p, "whatever");
}

TEST_F(ScriptBlock, CommandTableHoldsTwenty) {
    tQVScriptCB t;
    QVScriptInit(&t, "", 0);
    for (int i = 0; i < kQVScriptMaxCmds; ++i) {
        EXPECT_EQ(QVScriptCmd(&t, ("C" + std::to_string(i)).c_str(), i + 1), 1);
    }
    EXPECT_EQ(QVScriptCmd(&t, "ONEMORE", 99), 0);
    EXPECT_EQ(t.count, kQVScriptMaxCmds);
    QVScriptInit(&t, "c19 x", 0);
    for (int i = 0; i < kQVScriptMaxCmds; ++i) QVScriptCmd(&t, ("C" + std::to_string(i)).c_str(), i + 1);
    const char* p = nullptr;
    // "c19" is the last of the 20 entries, so the search covers the full table. It also has to
    // compare whole names, since C1 comes earlier and would give 2.
    EXPECT_EQ(QVExecuteScript(&t, &p), 20);
    EXPECT_STREQ(p, " x");
    // Names are kept to 15 characters.
    QVScriptInit(&t, "", 0);
    QVScriptCmd(&t, "ABCDEFGHIJKLMNOPQRST", 1);
    EXPECT_STREQ(t.cmds[0].name, "ABCDEFGHIJKLMNO");
}

TEST_F(ScriptBlock, EndCommandSkipsQuotedArgumentsAndComments) {
    Start("SEND 'a b' c / note\r\nDELAY 1\r\n");
    const char* p = nullptr;
    EXPECT_EQ(QVExecuteScript(&cb, &p), 1);
    QVEndCommand(&cb, p);
    // The rest of the line is skipped with its unread arguments, and the position is the start of
    // the next line.
    EXPECT_STREQ(cb.pos, "DELAY 1\r\n");
    EXPECT_EQ(QVExecuteScript(&cb, &p), 3);
    QVEndCommand(&cb, p);
    EXPECT_STREQ(cb.pos, "");
    EXPECT_EQ(QVExecuteScript(&cb, &p), -1);
}

}  // namespace
