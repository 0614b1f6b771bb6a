// Processes the program forks end with the program. The desktop's message box
// runs in a forked copy of the program (the display library forks to show it),
// and so does the watcher that gives the box the keyboard: a copy left behind
// by a program that was killed would keep its box on the screen for ever,
// answering nobody. Programs started to open a file or a link (posix_spawn)
// are not forks of this kind and live on.
#pragma once

// Ties every later fork() of this process to it: the child is killed when the
// thread that forked it ends. Safe to call more than once.
void QvTieForksToTheProgram();
