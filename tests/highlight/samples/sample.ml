(* A comment *)
module StringMap = Map.Make (String)

type shape = Circle of float | Rect of { w : float; h : float }

let area = function
  | Circle r -> Float.pi *. r *. r
  | Rect { w; h } -> w *. h

let rec sum = function [] -> 0 | x :: rest -> x + sum rest

let () =
  let shapes = [ Circle 1.0; Rect { w = 2.; h = 3. } ] in
  List.iter (fun s -> Printf.printf "%f\n" (area s)) shapes;
  print_endline (string_of_int (sum [ 1; 2; 3 ]))
