# A comment
module Demo

export area

abstract type Shape end
struct Circle <: Shape
    r::Float64
end

area(c::Circle) = π * c.r^2

function describe(shapes::Vector{<:Shape})
    total = sum(area.(shapes))
    println("Total: $(round(total; digits=2))")
    return total
end

#= block
comment =#
macro twice(ex) :( $ex; $ex ) end
end
