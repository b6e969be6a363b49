#pragma once

// Hands the launcher's online-exam button to the exam room: the examinee log-in, then the exam window once the
// log-in has gone. Called once at start-up (and by tests) before the launcher is used.
void registerExamRoomCommands();
