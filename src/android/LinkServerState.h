#pragma once

// Where one of the link's servers stands; Failed covers a taken port and every other start error.
enum class LinkServerState { NotStarted, Listening, Failed, Stopped };
