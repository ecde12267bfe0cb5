// The node's own brain: a deterministic reply built from the being's name,
// its core identity and what the user said, so tests and demos get stable
// answers without any model. An OpenAI-compatible endpoint can stand in for
// it when the operator names one.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::devnode {

struct BuiltinReply {
    std::string text;
    bool wantsImage = false;
    std::string imageKey; // 16 hex digits naming the generated picture
};

BuiltinReply builtinReply(const std::string &beingId, const std::string &name, const std::string &base,
                          const std::string &userText);

// A small real PNG (RGB, stored deflate) whose colours follow the key, so the
// same request always gives the same picture.
std::string renderPng(const std::string &keyHex, int size = 96);

// Asks `{baseUrl}/chat/completions`. Returns the reply text, or nullopt with
// `error` set. `history` holds (user, being) turns, oldest first.
std::optional<std::string> askChatCompletions(const std::string &baseUrl, const std::string &model,
                                              const std::string &bearer, const std::string &system,
                                              const std::vector<std::pair<std::string, std::string>> &history,
                                              const std::string &userText, std::string &error);

} // namespace orvane::devnode
