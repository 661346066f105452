-- sandbox: --build gamepass
assert(game.build() == "Game Pass CU4", game.build())
