#pragma once

// The scriptable loopback server lives with the fake node (tools/fake_node),
// which the screenshot samples link without GoogleTest.
#include "fake_node/http_test_server.h"
