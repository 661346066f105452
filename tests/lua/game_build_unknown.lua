-- sandbox: --build unknown
assert(game.build() == "unknown", game.build())
