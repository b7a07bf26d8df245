%% A comment
-module(demo).
-export([start/0, area/1]).

-record(point, {x = 0, y = 0}).

area({circle, R}) -> math:pi() * R * R;
area({rect, W, H}) when W > 0 -> W * H.

start() ->
    P = #point{x = 1},
    Pid = spawn(fun() -> receive {msg, M} -> io:format("~p~n", [M]) end end),
    Pid ! {msg, "hello"},
    [X * 2 || X <- [1, 2, 3], X > 1],
    P#point.x.
