; Synthetic 56303 firmware: plays a ramp out of ESSI0 and a steeper one out of
; ESSI1, each from a fast transmit interrupt. The ESSI registers sit at short
; peripheral addresses that a56 cannot encode; those moves are written as
; words (checked in the tests).
	org	p:$0
	jmp	start
	org	p:$36
	dc	$04CEDC		; movep a,x:<<$ffffbc (ESSI0 TX0)
	add	x0,a
	org	p:$46
	dc	$04CFCC		; movep b,x:<<$ffffac (ESSI1 TX0)
	add	y1,b
	org	p:$100
start	move	#>$000100,x0
	move	#>$000300,y1
	clr	a
	clr	b
	move	#>$001000,y0
	dc	$04C6D5		; movep y0,x:<<$ffffb5 (ESSI0 CRA: two slots a frame)
	dc	$04C6C5		; movep y0,x:<<$ffffa5 (ESSI1 CRA: two slots a frame)
	move	#>$050000,y0
	dc	$04C6D6		; movep y0,x:<<$ffffb6 (ESSI0 CRB: TE0, transmit interrupt)
	dc	$04C6C6		; movep y0,x:<<$ffffa6 (ESSI1 CRB: TE0, transmit interrupt)
	andi	#$fc,mr
loop	move	(r5)+
	jmp	loop
