{-# LANGUAGE OverloadedStrings #-}
module Main (main) where

import qualified Data.Map as M

-- | A documented type.
data Shape = Circle Double | Rect { w :: Double, h :: Double }
  deriving (Show, Eq)

area :: Shape -> Double
area (Circle r) = pi * r ^ 2
area Rect{..} = w * h

main :: IO ()
main = do
  let shapes = [Circle 1.0, Rect 2 3]
  mapM_ (print . area) shapes
  print $ M.fromList [(1 :: Int, "one"), (2, 'c' : "")]
